// "Invitar" in the channel's header: who sees it, and that copying puts the code on the clipboard.
import { act } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { Channel } from '../../core/api/types';
import { useLayoutStore } from '../../core/layout/layoutStore';
import { useAuthStore } from '../../core/stores/authStore';
import { mount, type Mounted } from '../../core/testing/mount';
import { ChannelInvite } from './ChannelInvite';
import { useChannelStore } from './channelStore';
import { mayInvite } from './invite';

const base: Channel = { id: 'c1', name: 'Escuadra', image_url: null, invite_code: 'K7-INV', owner_id: 'u1', my_role: 'member', is_owner: false };
const cases: [string, Partial<Channel>, string, boolean][] = [
  ['the owner by id', {}, 'u1', true],
  ['the owner by role', { owner_id: 'x', my_role: 'owner' }, 'u2', true],
  ['an admin', { my_role: 'admin' }, 'u2', true],
  ['a member whose role grants invitations', { my_permissions: ['move_members', 'create_invite'] }, 'u2', true],
  ['a plain member', { my_permissions: ['move_members'] }, 'u2', false],
  ['a member without a permission list', {}, 'u2', false],
];

describe('who may invite', () => {
  it.each(cases)('%s', (_label, changes, userId, expected) => expect(mayInvite({ ...base, ...changes }, userId)).toBe(expected));
});

describe('the header invitation', () => {
  let view: Mounted;
  let host: HTMLDivElement;
  const writeText = vi.fn<(text: string) => Promise<void>>();
  const show = (changes: Partial<Channel>, userId: string) => {
    useAuthStore.setState({ user: { id: userId, username: 'ana', avatarUrl: null } });
    useChannelStore.setState({ channels: [{ ...base, ...changes }], selectedChannelId: 'c1' });
    view.render(<ChannelInvite />);
  };
  beforeEach(() => {
    writeText.mockReset().mockResolvedValue();
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
    view = mount();
    host = view.host;
  });

  it.each(cases)('%s', (_label, changes, userId, expected) => {
    show(changes, userId);
    expect(host.querySelector('[data-channel-invite]') !== null).toBe(expected);
    if (expected) expect(host.querySelector('[data-channel-invite-code]')?.textContent).toBe('K7-INV');
  });

  it('copies the code and says so', async () => {
    show({ my_role: 'admin' }, 'u2');
    await act(async () => host.querySelector('button')!.click());
    expect(writeText).toHaveBeenCalledWith('K7-INV');
    expect(host.querySelector('button')?.textContent).toBe('✓ Copiado');
  });

  it('leaves the code to copy by hand when the clipboard refuses', async () => {
    writeText.mockRejectedValue(new Error('denied'));
    show({ my_role: 'admin' }, 'u2');
    await act(async () => host.querySelector('button')!.click());
    expect(host.querySelector('button')?.textContent).toBe('Copiar');
    expect(host.textContent).toContain('No se pudo copiar');
    expect(window.getSelection()?.toString()).toBe('K7-INV');
  });

  it('shows nothing without a selected channel, and new windows stop keeping clear of it', () => {
    show({ my_role: 'owner' }, 'u1');
    expect(useLayoutStore.getState().fixtures['channel-invite']).toBeDefined();
    act(() => useChannelStore.setState({ selectedChannelId: null }));
    expect(host.querySelector('[data-channel-invite]')).toBeNull();
    expect(useLayoutStore.getState().fixtures['channel-invite']).toBeUndefined();
  });
});
