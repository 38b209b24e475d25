import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, expect, it } from 'vitest';
import { RoomList } from './RoomList';
import { initialVoiceState, useVoiceStore } from './voiceStore';
import { useChannelStore } from '../community/channels/channelStore';
import { useAuthStore } from '../core/stores/authStore';
import { useOwnStatusStore } from '../core/people/ownStatus';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const LONG = 'comandante_de_flota_1'; // 21 characters
let host: HTMLDivElement;
let root: Root;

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
  host = document.createElement('div');
  document.body.appendChild(host);
  root = createRoot(host);
});
afterEach(() => {
  act(() => root.unmount());
  host.remove();
});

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
  act(() => root.render(<RoomList />));
  expect(marks(name)).toEqual(expected);
});

it('the local chip follows the local mute and deafen', () => {
  act(() => root.render(<RoomList />));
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
  act(() => root.render(<RoomList />));
  act(() => useOwnStatusStore.setState({ status }));
  const chip = host.querySelector<HTMLElement>('[data-chip="yo"]')!;
  expect(chip.querySelector<HTMLElement>('[data-chip-status]')?.dataset.chipStatus).toBe(status);
  expect(chip.title).toBe(tooltip);
  // Occupants whose status is unknown still show none.
  expect(host.querySelector('[data-chip="ana"] [data-chip-status]')).toBeNull();
});

it('names are whole in the chip and its tooltip; the width is left to the stylesheet', () => {
  act(() => root.render(<RoomList />));
  const chip = host.querySelector<HTMLElement>(`[data-chip="${LONG}"]`)!;
  const name = chip.querySelector<HTMLElement>('.chip-name')!;
  expect(name.textContent).toBe(LONG);
  expect(chip.title.split(' — ')[0]).toBe(LONG);
  expect(host.textContent).not.toContain('…');
});
