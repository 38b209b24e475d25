// The empty main view's two ways in open the rail's own forms, and vanish once there is a channel.
import { act } from 'react';
import { beforeEach, describe, expect, it } from 'vitest';
import type { Channel } from '../../core/api/types';
import { mount } from '../../core/testing/mount';
import { NoChannelActions, RailFormHost } from './ChannelRail';
import { useChannelStore } from './channelStore';
import { useRailForm } from './railFormStore';

const escuadra: Channel = { id: 'c1', name: 'Escuadra', image_url: null, invite_code: 'INV', owner_id: 'u1', my_role: 'owner', is_owner: true };
let host: HTMLDivElement;
const button = (label: string) => [...host.querySelectorAll('button')].find((b) => b.textContent?.includes(label));
const dialog = () => document.body.querySelector('[role="dialog"]');

beforeEach(() => {
  useChannelStore.setState({ channels: [] });
  useRailForm.setState({ form: null });
  ({ host } = mount(
    <>
      <NoChannelActions />
      <RailFormHost />
    </>,
  ));
});

describe('no channel yet', () => {
  it.each([
    ['Crear canal', 'Crear canal', 'Nombre del canal'],
    ['Unirse con código', 'Unirse con código', 'Código de invitación'],
  ])('"%s" opens the rail form "%s"', (label, title, placeholder) => {
    expect(dialog()).toBeNull();
    act(() => button(label)!.dispatchEvent(new MouseEvent('click', { bubbles: true })));
    expect(dialog()?.getAttribute('aria-label')).toBe(title);
    expect(dialog()?.querySelector('input')?.placeholder).toBe(placeholder);
    // A second click on the same button closes it again, as the rail's icon does.
    act(() => button(label)!.dispatchEvent(new MouseEvent('click', { bubbles: true })));
    expect(dialog()).toBeNull();
  });

  it('switches from one form to the other', () => {
    act(() => button('Crear canal')!.dispatchEvent(new MouseEvent('click', { bubbles: true })));
    act(() => button('Unirse con código')!.dispatchEvent(new MouseEvent('click', { bubbles: true })));
    expect(dialog()?.getAttribute('aria-label')).toBe('Unirse con código');
  });

  it('offers nothing once the user belongs to a channel', () => {
    expect(host.querySelector('[data-no-channel]')).not.toBeNull();
    act(() => useChannelStore.setState({ channels: [escuadra] }));
    expect(host.querySelector('[data-no-channel]')).toBeNull();
  });
});
