// The empty main view's two ways in open the rail's own forms, and vanish once there is a channel.
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { Channel } from '../../core/api/types';
import { NoChannelActions, RailFormHost } from './ChannelRail';
import { useChannelStore } from './channelStore';
import { useRailForm } from './railFormStore';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const escuadra: Channel = { id: 'c1', name: 'Escuadra', image_url: null, invite_code: 'INV', owner_id: 'u1', my_role: 'owner', is_owner: true };
let host: HTMLDivElement;
let root: Root;
const button = (label: string) => [...host.querySelectorAll('button')].find((b) => b.textContent?.includes(label));
const dialog = () => document.body.querySelector('[role="dialog"]');

beforeEach(() => {
  useChannelStore.setState({ channels: [] });
  useRailForm.setState({ form: null });
  host = document.createElement('div');
  document.body.appendChild(host);
  root = createRoot(host);
  act(() =>
    root.render(
      <>
        <NoChannelActions />
        <RailFormHost />
      </>,
    ),
  );
});
afterEach(() => {
  act(() => root.unmount());
  host.remove();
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
