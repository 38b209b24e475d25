// The settings page wired to the stores, against a mocked api.
import { act } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { Channel, Member, Role } from '../../core/api/types';
import { ApiError } from '../../core/api/client';

const api = vi.hoisted(() => ({
  channels: {
    rooms: vi.fn(),
    members: vi.fn(),
    updateMemberRole: vi.fn(),
    kickMember: vi.fn(),
    leaveChannel: vi.fn(),
  },
  roles: { permissions: vi.fn(), list: vi.fn(), memberRoles: vi.fn(), setMemberRoles: vi.fn() },
}));
vi.mock('../../core/api/catalogue', () => ({ api }));

import { ChannelSettings } from './ChannelSettings';
import { useChannelStore } from './channelStore';
import { useRoleStore } from './roleStore';
import { useAuthStore } from '../../core/stores/authStore';
import { usePageStore } from '../../core/stores/pageStore';
import { mount, settle, type Mounted } from '../../core/testing/mount';

const escuadra: Channel = { id: 'c1', name: 'Escuadra', image_url: null, invite_code: 'INV', owner_id: 'u1', my_role: 'owner', is_owner: true };
const members: Member[] = [
  { id: 'u1', username: 'alice', avatarUrl: null, role: 'owner' },
  { id: 'u2', username: 'bob', avatarUrl: null, role: 'member' },
];
const mod: Role = { id: 'm', name: 'Mod', color: '#22c55e', permissions: [], position: 1, isEveryone: false };

let view: Mounted;
let host: HTMLDivElement;
const text = () => host.textContent ?? '';
const show = async () => {
  view.render(<ChannelSettings />);
  await settle();
};
const hide = () => view.render(<></>);

beforeEach(() => {
  vi.resetAllMocks();
  api.channels.rooms.mockResolvedValue([]);
  api.channels.members.mockResolvedValue(members);
  api.roles.permissions.mockResolvedValue({ permissions: ['move_members'] });
  api.roles.list.mockResolvedValue([mod]);
  api.roles.memberRoles.mockResolvedValue({});
  useAuthStore.setState({ token: 'tok', user: { id: 'u1', username: 'alice', avatarUrl: null } as never });
  useChannelStore.setState({ channels: [escuadra], selectedChannelId: 'c1', rooms: [], members: null });
  useRoleStore.getState().forgetRoles();
  usePageStore.setState({ page: 'channel-settings' });
  view = mount();
  host = view.host;
});

describe('channel settings page', () => {
  it('shows the members and roles of the selected channel', async () => {
    await show();
    expect(api.channels.members).toHaveBeenCalledWith('c1', 'tok');
    expect(api.roles.list).toHaveBeenCalledWith('c1', 'tok');
    expect(host.querySelector('[data-member="bob"]')).not.toBeNull();
    expect(host.querySelector('[data-role="Mod"]')).not.toBeNull();
    expect(text()).toContain('Miembros · 2');
  });

  it('comes back to the loading state on the next visit instead of what was left', async () => {
    await show();
    hide();
    api.channels.members.mockReturnValue(new Promise(() => {}));
    api.roles.list.mockReturnValue(new Promise(() => {}));
    await show();
    expect(text()).toContain('Cargando miembros…');
    expect(text()).toContain('Cargando roles…');
    expect(host.querySelector('[data-member]')).toBeNull();
  });

  it.each([
    ['the service message', new ApiError('Solo el dueño', 403), 'Solo el dueño'],
    ['the fallback for an empty message', new ApiError('', 500), 'Error al cambiar rol'],
    ['the fallback for a network failure', new TypeError('Failed to fetch'), 'Error al cambiar rol'],
  ])('a refused member role change shows %s and keeps the role', async (_case, error, shown) => {
    api.channels.updateMemberRole.mockRejectedValue(error);
    await show();
    const select = host.querySelector('[data-member="bob"] select') as HTMLSelectElement;
    await act(async () => {
      select.value = 'admin';
      select.dispatchEvent(new Event('change', { bubbles: true }));
    });
    await settle();
    expect(host.querySelector('.err')?.textContent).toBe(shown);
    expect(useChannelStore.getState().members?.[1].role).toBe('member');
  });

  it('a failed member load shows its message', async () => {
    api.channels.members.mockRejectedValue(new Error(''));
    await show();
    expect(host.querySelector('.err')?.textContent).toBe('Error al cargar miembros');
  });

  it('a member who leaves goes back to the main view without the channel', async () => {
    useAuthStore.setState({ user: { id: 'u2', username: 'bob', avatarUrl: null } as never });
    useChannelStore.setState({ channels: [{ ...escuadra, my_role: 'member', is_owner: false }] });
    api.channels.leaveChannel.mockResolvedValue(undefined);
    await show();
    const leave = [...host.querySelectorAll('button')].find((b) => b.textContent === 'Salir del canal')!;
    await act(async () => leave.click());
    await settle();
    expect(api.channels.leaveChannel).toHaveBeenCalledWith('c1', 'tok');
    expect(usePageStore.getState().page).toBe('main');
    expect(useChannelStore.getState()).toMatchObject({ channels: [], selectedChannelId: null });
    expect(host.innerHTML).toBe('');
  });
});
