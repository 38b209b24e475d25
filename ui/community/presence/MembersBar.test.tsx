import { act } from 'react';
import { expect, it, vi } from 'vitest';
import { api } from '../../core/api/catalogue';
import { useAuthStore } from '../../core/stores/authStore';
import { useLayoutStore } from '../../core/layout/layoutStore';
import { useOwnStatusStore } from '../../core/people/ownStatus';
import { useUserVolumeStore } from '../../core/people/userVolumeStore';
import { useUserNoteStore } from '../../core/people/userNoteStore';
import { installPeopleActions } from '../../core/people/peopleActions';
import { mountAsync } from '../../core/testing/mount';
import { useChannelStore } from '../channels/channelStore';
import { usePresenceStore } from './presenceStore';
import { MembersBar } from './MembersBar';

it('shows the channel members in order with their status, a counter, a member menu, and hides', async () => {
  const members = ['zoe', 'ana', 'me', 'bob'].map((u) => ({ id: `id-${u}`, username: u, avatarUrl: null, role: 'member' }));
  const load = vi.spyOn(api.channels, 'members').mockResolvedValue(members as never);
  const dm = vi.fn();
  installPeopleActions({ openDirectMessage: dm, sendFriendRequest: vi.fn(), relation: (id) => (id === 'id-bob' ? 'outgoing' : 'none') });
  useAuthStore.setState({ token: 't', user: { id: 'id-me', username: 'me', avatarUrl: null } as never });
  useChannelStore.setState({ selectedChannelId: 'c1', channelsStatus: { r1: { channelId: 'c1', members: [{ username: 'zoe', avatarUrl: null }] } } });
  usePresenceStore.setState({ statuses: { bob: 'dnd', zoe: 'afk' } });
  useOwnStatusStore.setState({ status: 'invisible' });
  useLayoutStore.setState({ connectedBarVisible: true, connectedBarPos: null });
  const { host, unmount } = await mountAsync(<MembersBar />);
  expect(load).toHaveBeenCalledWith('c1', 't');
  const rows = [...host.querySelectorAll<HTMLElement>('[data-member]')];
  expect(rows.map((r) => [r.dataset.member, r.querySelector<HTMLElement>('.member-dot')!.dataset.status, !!r.querySelector('[data-in-voice]')])).toEqual([
    ['me', 'invisible', false],
    ['zoe', 'afk', true],
    ['bob', 'dnd', false],
    ['ana', 'offline', false],
  ]);
  expect(rows[1].title).toBe('zoe\nEn sala de voz\nClick derecho: opciones');
  expect(host.querySelector('[data-members-count]')!.textContent).toBe('1/4');

  await act(async () => void rows[2].dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, clientX: 900, clientY: 200 })));
  const menu = host.querySelector('[data-member-menu="bob"]')!;
  expect(menu.textContent).toContain('Sin actividad');
  const friend = [...menu.querySelectorAll('button')].find((b) => b.textContent?.startsWith('Añadir amigo'))!;
  expect([friend.disabled, friend.title, friend.textContent]).toEqual([true, 'Solicitud pendiente de respuesta', 'Añadir amigo Enviada']);
  await act(async () => menu.querySelector<HTMLButtonElement>('[aria-label="Subir volumen"]')!.click());
  expect(useUserVolumeStore.getState().volumes['id-bob']).toBeCloseTo(1.21, 9);
  expect(menu.querySelector('[data-member-volume]')!.textContent).toBe('110%');
  const note = menu.querySelector('textarea')!;
  await act(async () => {
    Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value')!.set!.call(note, 'buen artillero');
    note.dispatchEvent(new Event('input', { bubbles: true }));
  });
  await act(async () => void document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' })));
  expect(host.querySelector('[data-member-menu]')).toBeNull();
  expect(useUserNoteStore.getState().notes['id-bob']).toBe('buen artillero');

  await act(async () => void rows[3].dispatchEvent(new MouseEvent('contextmenu', { bubbles: true })));
  await act(async () => [...host.querySelectorAll<HTMLButtonElement>('[data-member-menu] button')].find((b) => b.textContent === 'Mensaje directo')!.click());
  expect(dm).toHaveBeenCalledWith({ id: 'id-ana', username: 'ana', avatarUrl: null });

  await act(async () => host.querySelector<HTMLButtonElement>('button[title="Ocultar barra"]')!.click());
  expect(host.querySelector('[data-members-bar]')).toBeNull();
  expect(useLayoutStore.getState().connectedBarVisible).toBe(false);
  unmount();
  load.mockRestore();
});
