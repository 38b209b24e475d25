import { act } from 'react';
import { beforeEach, expect, it, vi } from 'vitest';
import { RoomList } from './RoomList';
import { initialVoiceState, useVoiceStore } from './voiceStore';
import { useChannelStore } from '../community/channels/channelStore';
import { useAuthStore } from '../core/stores/authStore';
import { useOwnStatusStore } from '../core/people/ownStatus';
import { mount } from '../core/testing/mount';
import { fakeSocket } from '../core/realtime/fakeSocket';
import { setSocket } from '../core/realtime/socket';

const LONG = 'comandante_de_flota_1'; // 21 characters
let host: HTMLDivElement;

beforeEach(() => {
  useChannelStore.setState({
    selectedChannelId: 'c1',
    channels: [{ id: 'c1', name: 'Ala', is_owner: false, my_role: 'member' }] as never,
    rooms: [
      { id: 'r1', channel_id: 'c1', name: 'Carrack', parent_id: null, is_command: false },
      { id: 'r2', channel_id: 'c1', name: 'Hangar', parent_id: null, is_command: false },
    ] as never,
    channelsStatus: {
      r2: {
        channelId: 'c1',
        members: [
          { username: LONG, avatarUrl: null, status: 'online', muted: true },
          { username: 'eva', avatarUrl: null, status: 'online', deafened: true },
          { username: 'ivo', avatarUrl: null, status: 'online' },
        ],
      },
    },
  });
  useAuthStore.setState({ user: { id: 'me', username: 'yo', avatarUrl: null } as never });
  useVoiceStore.setState({
    ...initialVoiceState,
    currentRoomId: 'r1',
    occupants: {
      u2: { userId: 'u2', username: 'bob', avatarUrl: null, speaking: false, muted: true, deafened: true },
      u3: { userId: 'u3', username: 'ana', avatarUrl: null, speaking: false, muted: false, deafened: false },
    },
  });
});

const render = () => void ({ host } = mount(<RoomList />));

const marks = (name: string) =>
  [...host.querySelectorAll(`[data-chip="${name}"] [data-chip-mark]`)].map((m) => `${(m as HTMLElement).dataset.chipMark}:${(m as HTMLElement).title}`);

it.each([
  ['the local user, from the voice store', 'yo', []],
  ['a muted and deafened occupant of the current room', 'bob', ['muted:Silenciado', 'deafened:Ensordecido']],
  ['an occupant who is neither', 'ana', []],
  ['a muted member of another room', LONG, ['muted:Silenciado']],
  ['a deafened member of another room', 'eva', ['deafened:Ensordecido']],
  ['a member of another room who is neither', 'ivo', []],
])('marks %s', (_l, name, expected) => {
  render();
  expect(marks(name)).toEqual(expected);
});

it('the local chip follows the local mute and deafen', () => {
  render();
  act(() => useVoiceStore.setState({ hardMuted: true }));
  expect(marks('yo')).toEqual(['muted:Silenciado']);
  act(() => useVoiceStore.setState({ hardMuted: false, deafened: true }));
  expect(marks('yo')).toEqual(['deafened:Ensordecido']);
});

it.each([
  ['online', 'yo'],
  ['afk', 'yo · Ausente'],
  ['dnd', 'yo · No molestar'],
  ['invisible', 'yo · Invisible'],
] as const)('the local chip carries the own status %s as its dot and in its tooltip', (status, tooltip) => {
  useOwnStatusStore.setState({ status: 'online' });
  render();
  act(() => useOwnStatusStore.setState({ status }));
  const chip = host.querySelector<HTMLElement>('[data-chip="yo"]')!;
  expect(chip.querySelector<HTMLElement>('[data-chip-status]')?.dataset.chipStatus).toBe(status);
  expect(chip.title).toBe(tooltip);
  // Occupants whose status is unknown still show none.
  expect(host.querySelector('[data-chip="ana"] [data-chip-status]')).toBeNull();
});

it('names are whole in the chip and its tooltip; the width is left to the stylesheet', () => {
  render();
  const chip = host.querySelector<HTMLElement>(`[data-chip="${LONG}"]`)!;
  const name = chip.querySelector<HTMLElement>('.chip-name')!;
  expect(name.textContent).toBe(LONG);
  expect(chip.title.split(' — ')[0]).toBe(LONG);
  expect(host.textContent).not.toContain('…');
});

it('a moderator drags an occupant onto another room: the row lights, a label follows and the move is asked for', () => {
  const sock = fakeSocket();
  setSocket(sock.socket);
  useChannelStore.setState({ channels: [{ id: 'c1', name: 'Ala', is_owner: true, my_role: 'owner' }] as never });
  render();
  const bob = host.querySelector<HTMLElement>('[data-chip="bob"]')!;
  expect(bob.title).toContain('Arrastra a otra sala para mover');
  const hangar = host.querySelector<HTMLElement>('[data-room-id="r2"]')!;
  document.elementFromPoint = vi.fn(() => hangar);
  const at = (type: string, x: number) => Object.assign(new Event(type, { bubbles: true }), { clientX: x, clientY: 0, button: 0 });
  act(() => void bob.dispatchEvent(at('pointerdown', 0)));
  act(() => void document.dispatchEvent(at('pointermove', 40)));
  expect(hangar.className).toContain(' drop');
  expect(host.querySelector('[data-chip="bob"]')!.className).toContain('dragging');
  expect(host.querySelector('.drag-label')!.textContent).toBe('↪ bob');
  act(() => void document.dispatchEvent(at('pointerup', 40)));
  expect(sock.emitted.map((e) => [e.event, e.payload])).toEqual([['mod:move-user', { userId: 'u2', fromRoomId: 'r1', toRoomId: 'r2' }]]);
  expect(host.querySelector('.drag-label')).toBeNull();
  setSocket(null);
});

it('a member without the moving permission cannot drag', () => {
  render();
  const bob = host.querySelector<HTMLElement>('[data-chip="bob"]')!;
  expect(bob.title).not.toContain('Arrastra');
  document.elementFromPoint = vi.fn(() => host.querySelector('[data-room-id="r2"]'));
  act(() => void bob.dispatchEvent(Object.assign(new Event('pointerdown', { bubbles: true }), { clientX: 0, clientY: 0, button: 0 })));
  act(() => void document.dispatchEvent(Object.assign(new Event('pointermove'), { clientX: 40, clientY: 0 })));
  expect(host.querySelector('.drag-label')).toBeNull();
});
