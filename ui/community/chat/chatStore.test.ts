import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setSocket } from '../../core/realtime/socket';
import { attachRealtimeListeners } from '../../core/realtime/listeners';
import { messageTime, readScope, scopeKey, typingText, useChatStore, useTypingStore } from './chatStore';
import { registerChatListeners } from './realtime';
import { msg } from './testing';
import { fakeSocket } from '../../core/realtime/fakeSocket';

const ids = (scope: string) => readScope(useChatStore.getState().scopes, scope).messages.map((m) => m.id);
const CH = 'channel:c1';

beforeEach(() => {
  useChatStore.getState().reset();
  useTypingStore.getState().clear();
});

describe('chat store', () => {
  it('an unknown scope reads empty, not loading, not loaded', () => {
    expect(readScope(useChatStore.getState().scopes, 'room:x')).toEqual({ messages: [], hasMore: false, loading: false, loadedOnce: false });
  });

  it.each([
    ['a message already shown is not appended again', [msg('a', 1), msg('b', 2)], (s: typeof useChatStore) => s.getState().appendMessage(msg('b', 2)), ['a', 'b']],
    ['a new message is appended', [msg('a', 1)], (s: typeof useChatStore) => s.getState().appendMessage(msg('b', 2)), ['a', 'b']],
    ['a merged page overlapping the shown ones adds only the new, in time order', [msg('a', 1), msg('c', 3)], (s: typeof useChatStore) => s.getState().mergeHistory(CH, [msg('c', 3), msg('b', 2), msg('d', 4)]), ['a', 'b', 'c', 'd']],
    ['an older page goes before the shown ones, without repeats', [msg('c', 3), msg('d', 4)], (s: typeof useChatStore) => s.getState().prependHistory(CH, [msg('a', 1), msg('b', 2), msg('c', 3)], false), ['a', 'b', 'c', 'd']],
    ['a deleted message goes', [msg('a', 1), msg('b', 2)], (s: typeof useChatStore) => s.getState().removeMessage('a', CH), ['b']],
  ])('%s', (_label, start, act, expected) => {
    useChatStore.getState().setHistory(CH, start, true);
    act(useChatStore);
    expect(ids(CH)).toEqual(expected);
  });

  it('a merge with nothing new leaves the list as it was', () => {
    useChatStore.getState().setHistory(CH, [msg('a', 1)], false);
    const before = readScope(useChatStore.getState().scopes, CH);
    useChatStore.getState().mergeHistory(CH, [msg('a', 1)]);
    expect(readScope(useChatStore.getState().scopes, CH)).toBe(before);
  });

  it('a message belongs to its room when it has one, else to its channel', () => {
    useChatStore.getState().appendMessage(msg('r', 1, { roomId: 'r9' }));
    useChatStore.getState().appendMessage(msg('c', 2));
    expect([ids('room:r9'), ids(CH)]).toEqual([['r'], ['c']]);
  });
});

describe('history over the connection', () => {
  let sock: ReturnType<typeof fakeSocket<Record<string, unknown>>>;
  beforeEach(() => {
    vi.useFakeTimers();
    sock = fakeSocket<Record<string, unknown>>();
    setSocket(sock.socket);
  });
  afterEach(() => {
    setSocket(null);
    vi.useRealTimers();
  });

  it('the first page asks for 50 and replaces the scope; an answer with an error only clears the loading mark', async () => {
    const target = { channelId: 'c1', roomId: 'r1' };
    useChatStore.getState().loadLatest(target);
    expect(sock.emitted[0]).toMatchObject({ event: 'chat:history', payload: { channelId: 'c1', roomId: 'r1', limit: 50 } });
    expect(sock.emitted[0].payload).not.toHaveProperty('before');
    expect(readScope(useChatStore.getState().scopes, 'room:r1').loading).toBe(true);
    sock.emitted[0].ack!({ messages: [msg('b', 2), msg('a', 1)], hasMore: true });
    await vi.runAllTimersAsync();
    expect(readScope(useChatStore.getState().scopes, 'room:r1')).toMatchObject({ loading: false, loadedOnce: true, hasMore: true });
    expect(ids('room:r1')).toEqual(['a', 'b']);

    useChatStore.getState().loadOlder(target);
    expect(sock.emitted[1].payload).toMatchObject({ before: msg('a', 1).createdAt, limit: 50 });
    sock.emitted[1].ack!({ error: 'Sala no encontrada' });
    await vi.runAllTimersAsync();
    expect(readScope(useChatStore.getState().scopes, 'room:r1')).toMatchObject({ loading: false, hasMore: true });
    expect(ids('room:r1')).toEqual(['a', 'b']);
  });

  it('the loading mark clears after 5 seconds without an answer', async () => {
    useChatStore.getState().loadLatest({ channelId: 'c1', roomId: null });
    await vi.advanceTimersByTimeAsync(4999);
    expect(readScope(useChatStore.getState().scopes, CH).loading).toBe(true);
    await vi.advanceTimersByTimeAsync(1);
    expect(readScope(useChatStore.getState().scopes, CH)).toMatchObject({ loading: false, loadedOnce: false });
  });

  it('nothing is emitted without a connection', () => {
    sock.raw.connected = false;
    const s = useChatStore.getState();
    s.join({ channelId: 'c1', roomId: null });
    s.loadLatest({ channelId: 'c1', roomId: null });
    s.sendTyping({ channelId: 'c1', roomId: null }, true);
    expect(sock.emitted).toEqual([]);
    expect(readScope(useChatStore.getState().scopes, CH).loading).toBe(false);
  });
});

describe('typing', () => {
  it('a notice without a stop is gone 4 seconds later; a new notice renews it; a stop removes it', () => {
    vi.useFakeTimers();
    const t = useTypingStore.getState();
    t.setTyping(CH, 'u1', 'Ana', true);
    vi.advanceTimersByTime(3000);
    t.setTyping(CH, 'u2', 'Bea', true);
    expect(useTypingStore.getState().typing[CH].map((e) => e.username)).toEqual(['Ana', 'Bea']);
    vi.advanceTimersByTime(1000);
    expect(useTypingStore.getState().typing[CH].map((e) => e.username)).toEqual(['Bea']);
    t.setTyping(CH, 'u2', 'Bea', true);
    vi.advanceTimersByTime(3000);
    expect(useTypingStore.getState().typing[CH].map((e) => e.username)).toEqual(['Bea']);
    t.setTyping(CH, 'u2', 'Bea', false);
    expect(useTypingStore.getState().typing[CH]).toBeUndefined();
    vi.useRealTimers();
  });

  const entry = (username: string) => ({ userId: username, username, expiresAt: 0 });
  it.each([
    [[], ''],
    [['Ana'], 'Ana está escribiendo…'],
    [['Ana', 'Bea'], 'Ana y Bea están escribiendo…'],
    [['Ana', 'Bea', 'Cai'], '3 personas están escribiendo…'],
  ])('%j typing reads %j', (names, text) => expect(typingText(names.map(entry))).toBe(text));
});

describe('realtime listeners', () => {
  let sock: ReturnType<typeof fakeSocket<Record<string, unknown>>>;
  let off: () => void;
  beforeEach(() => {
    sock = fakeSocket<Record<string, unknown>>();
    off = registerChatListeners();
    attachRealtimeListeners(sock.socket);
  });
  afterEach(() => off());

  it('messages, typing notices and deletions reach their scope; a sender stops counting as typing', () => {
    useChatStore.getState().setHistory('room:r1', [msg('a', 1, { roomId: 'r1' })], false);
    sock.fire('chat:typing', { channelId: 'c1', roomId: 'r1', userId: 'u-b', username: 'Bea', typing: true });
    expect(useTypingStore.getState().typing['room:r1']).toHaveLength(1);
    sock.fire('chat:message', msg('b', 2, { roomId: 'r1' }));
    sock.fire('chat:message', msg('b', 2, { roomId: 'r1' }));
    expect(ids('room:r1')).toEqual(['a', 'b']);
    expect(useTypingStore.getState().typing['room:r1']).toBeUndefined();
    sock.fire('chat:message-deleted', { id: 'a', channelId: 'c1', roomId: 'r1' });
    expect(ids('room:r1')).toEqual(['b']);
    expect(scopeKey('c1', null)).toBe(CH);
  });

  it('a rename shows on every loaded message of that user in every scope; other users and junk notices change nothing', () => {
    useChatStore.getState().setHistory(CH, [msg('a', 1, { userId: 'u1' }), msg('b', 2, { userId: 'u2' }), msg('c', 3, { userId: 'u1', avatarUrl: 'https://x/old.png' })], false);
    useChatStore.getState().setHistory('room:r1', [msg('d', 4, { userId: 'u1', roomId: 'r1' })], false);
    const shown = () =>
      Object.entries(useChatStore.getState().scopes).flatMap(([scope, s]) => s.messages.map((m) => [scope, m.id, m.username, m.avatarUrl]));
    const before = shown();
    for (const junk of [undefined, { userId: 'u1' }, { userId: 'u1', username: '' }, { username: 'x' }]) sock.fire('room:user-updated', junk);
    expect(shown()).toEqual(before);
    const untouched = readScope(useChatStore.getState().scopes, CH);
    sock.fire('room:user-updated', { userId: 'u9', username: 'nadie', avatarUrl: null });
    expect(readScope(useChatStore.getState().scopes, CH)).toBe(untouched);

    sock.fire('room:user-updated', { userId: 'u1', username: 'Ana Nueva', avatarUrl: '/api/users/u1/avatar?v=2' });
    expect(shown()).toEqual([
      [CH, 'a', 'Ana Nueva', '/api/users/u1/avatar?v=2'],
      [CH, 'b', 'user b', null],
      [CH, 'c', 'Ana Nueva', '/api/users/u1/avatar?v=2'],
      ['room:r1', 'd', 'Ana Nueva', '/api/users/u1/avatar?v=2'],
    ]);
    // A picture removed with the rename is removed from the messages too.
    sock.fire('room:user-updated', { userId: 'u1', username: 'Ana Nueva', avatarUrl: null });
    expect(shown().filter(([, , name]) => name === 'Ana Nueva').map(([, , , url]) => url)).toEqual([null, null, null]);
  });
});

describe('message time', () => {
  const now = new Date(2026, 4, 9, 18, 0);
  it.each([
    ['today', new Date(2026, 4, 9, 7, 5), '07:05'],
    ['another day', new Date(2026, 0, 3, 21, 9), '3/1 21:09'],
    ['same day last year', new Date(2025, 4, 9, 7, 5), '9/5 07:05'],
  ])('%s', (_l, d, text) => expect(messageTime(d.toISOString(), now)).toBe(text));
});
