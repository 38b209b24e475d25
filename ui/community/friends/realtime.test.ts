import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { attachRealtimeListeners, registerRealtimeListeners } from '../../core/realtime/listeners';
import { setSocket } from '../../core/realtime/socket';
import { useOwnStatusStore, type OwnStatus } from '../../core/people/ownStatus';
import { useAuthStore } from '../../core/stores/authStore';
import { useDirectMessageStore } from './directMessageStore';
import { useFriendsStore } from './friendsStore';
import { dingsFor, friendsHandlers } from './realtime';
import { fakeSocket } from '../../core/realtime/fakeSocket';

const ME = 'me';
const dm = (from: string, to: string) => ({
  id: `m-${from}`,
  fromUserId: from,
  toUserId: to,
  fromUsername: from,
  fromAvatarUrl: null,
  content: 'hola',
  createdAt: '2026-01-01T10:00:00.000Z',
  deletedAt: null,
});

let s: ReturnType<typeof fakeSocket>;
let unregister: () => void;
const ding = vi.fn();
beforeEach(() => {
  ding.mockReset();
  useDirectMessageStore.getState().reset();
  useAuthStore.setState({ token: 'tok', user: { id: ME, username: 'yo', avatarUrl: null } });
  s = fakeSocket();
  unregister = registerRealtimeListeners(friendsHandlers({ ding }));
  attachRealtimeListeners(s.socket);
  setSocket(s.socket);
});
afterEach(() => {
  unregister();
  setSocket(null);
  vi.restoreAllMocks();
});

const CASES: { from: string; status: OwnStatus; dings: boolean }[] = [
  { from: 'peer', status: 'online', dings: true },
  { from: 'peer', status: 'afk', dings: true },
  { from: 'peer', status: 'invisible', dings: true },
  { from: 'peer', status: 'dnd', dings: false },
  { from: ME, status: 'online', dings: false },
  { from: ME, status: 'dnd', dings: false },
];

it.each(CASES)('a message from $from with the own status $status dings: $dings', ({ from, status, dings }) => {
  expect(dingsFor({ fromUserId: from }, ME, status)).toBe(dings);
  useOwnStatusStore.setState({ status });
  s.fire('dm:message', dm(from, from === ME ? 'peer' : ME));
  expect(ding).toHaveBeenCalledTimes(dings ? 1 : 0);
  // Applied either way.
  expect(useDirectMessageStore.getState().conversations[0]?.peerId).toBe('peer');
});

it('ignores a malformed direct message', () => {
  s.fire('dm:message', { content: 'x' });
  expect(ding).not.toHaveBeenCalled();
  expect(useDirectMessageStore.getState().conversations).toEqual([]);
});

it('"dm:read" clears that count only', () => {
  useDirectMessageStore.setState({ unread: { a: 2, b: 1 } });
  s.fire('dm:read', { withUserId: 'a' });
  expect(useDirectMessageStore.getState().unread).toEqual({ b: 1 });
});

it.each(['connect', 'friend:request', 'friend:accepted', 'friend:removed'])('"%s" reloads the friends list', (event) => {
  const refresh = vi.spyOn(useFriendsStore.getState(), 'refresh').mockResolvedValue();
  const seed = vi.spyOn(useDirectMessageStore.getState(), 'seedFromServer').mockResolvedValue();
  s.fire(event);
  expect(refresh).toHaveBeenCalledTimes(1);
  // Conversations and counts come back with every connection only.
  expect(seed).toHaveBeenCalledTimes(event === 'connect' ? 1 : 0);
});
