import { act } from 'react';
import { afterEach, beforeEach, expect, it } from 'vitest';
import { setSocket } from '../../core/realtime/socket';
import { useAuthStore } from '../../core/stores/authStore';
import type { ModuleRecord } from '../../core/layout/module';
import { mountAsync, type Mounted } from '../../core/testing/mount';
import { useDirectMessageStore } from './directMessageStore';
import { useFriendsStore } from './friendsStore';
import { DirectMessageWindow } from './DirectMessageWindow';
import { fakeSocket } from '../../core/realtime/fakeSocket';
import type { DirectMessage } from './types';

const module: ModuleRecord = { id: 'dm:p', type: 'dm', title: 'Mensaje directo', peerId: 'p', peerName: 'ana', x: 0, y: 0, width: 400, height: 520, zIndex: 1, pinned: false };
const msg = (id: string, from: string, extra: Partial<DirectMessage> = {}): DirectMessage => ({
  id,
  fromUserId: from,
  toUserId: from === 'me' ? 'p' : 'me',
  fromUsername: from === 'me' ? 'yo-viejo' : 'ana',
  fromAvatarUrl: null,
  content: `texto ${id}`,
  createdAt: `2026-01-01T10:0${id.slice(-1)}:00.000Z`,
  deletedAt: null,
  ...extra,
});

let s: ReturnType<typeof fakeSocket>;
let view: Mounted;
let host: HTMLDivElement;
beforeEach(async () => {
  useDirectMessageStore.getState().reset();
  useFriendsStore.setState({ friends: [{ id: 'p', username: 'ana', avatarUrl: null, online: true, status: 'afk' }] });
  useAuthStore.setState({ user: { id: 'me', username: 'yo', avatarUrl: null } });
  useDirectMessageStore.setState({ unread: { p: 3 } });
  s = fakeSocket();
  setSocket(s.socket);
  view = await mountAsync(<DirectMessageWindow module={module} zoom={1} />);
  host = view.host;
});
afterEach(() => {
  view.unmount();
  setSocket(null);
});

const events = () => s.emitted.map((e) => [e.event, e.payload]);
const answerHistory = (i: number, answer: unknown) => act(async () => s.emitted[i].ack!(answer));

it('opening marks the peer open, loads the newest page and reads; closing marks it closed', async () => {
  expect(host.textContent).toContain('Mensaje directo');
  expect(host.textContent).toContain('ana');
  expect(host.textContent).toContain('Ausente');
  expect(host.textContent).toContain('Cargando...');
  expect(useDirectMessageStore.getState().openPeers.has('p')).toBe(true);
  expect(events()).toEqual([
    ['dm:history', { withUserId: 'p' }],
    ['dm:read', { withUserId: 'p' }],
  ]);
  expect(useDirectMessageStore.getState().unread).toEqual({});
  view.unmount();
  expect(useDirectMessageStore.getState().openPeers.has('p')).toBe(false);
});

it('shows the messages with own name, deleted ones, and loads the older page before the oldest', async () => {
  await answerHistory(0, { messages: [msg('m1', 'p'), msg('m2', 'me'), msg('m3', 'p', { deletedAt: '2026-01-01T11:00:00.000Z', content: '' })], hasMore: true });
  const rows = [...host.querySelectorAll('[data-dm-id]')];
  expect(rows.map((r) => r.querySelector('b')!.textContent)).toEqual(['ana', 'yo', 'ana']);
  expect(rows[1].querySelector('b')!.className).toBe('dm-own-name');
  expect(rows[2].querySelector('i')!.textContent).toBe('mensaje eliminado');
  const older = [...host.querySelectorAll('button')].find((b) => b.textContent === 'Cargar anteriores')!;
  await act(async () => older.click());
  expect(events()[2]).toEqual(['dm:history', { withUserId: 'p', before: '2026-01-01T10:01:00.000Z' }]);
  await answerHistory(2, { messages: [msg('m0', 'p')], hasMore: false });
  expect([...host.querySelectorAll('[data-dm-id]')].map((r) => r.getAttribute('data-dm-id'))).toEqual(['m0', 'm1', 'm2', 'm3']);
  expect([...host.querySelectorAll('button')].some((b) => b.textContent === 'Cargar anteriores')).toBe(false);
});

it('says hello when empty and sends a trimmed text, emptying the input', async () => {
  await answerHistory(0, { messages: [], hasMore: false });
  expect(host.textContent).toContain('Aún no hay mensajes. Di hola 👋');
  const input = host.querySelector('input')!;
  expect(input.placeholder).toBe('Mensaje para ana…');
  expect(input.maxLength).toBe(2000);
  const type = (value: string) => {
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
    setter.call(input, value);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  };
  const submit = () => host.querySelector('form')!.requestSubmit();
  await act(async () => type('   '));
  await act(async () => submit());
  await act(async () => type('  hola  '));
  await act(async () => submit());
  expect(events().filter(([e]) => e === 'dm:send')).toEqual([['dm:send', { toUserId: 'p', content: 'hola' }]]);
  expect(input.value).toBe('');
});
