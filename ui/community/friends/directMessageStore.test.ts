import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setSocket } from '../../core/realtime/socket';
import { api } from '../../core/api/catalogue';
import { useAuthStore } from '../../core/stores/authStore';
import { totalUnread, useDirectMessageStore, type Thread } from './directMessageStore';
import { fakeSocket } from '../../core/realtime/fakeSocket';
import type { Conversation, DirectMessage } from './types';

vi.mock('../../core/api/catalogue', () => ({ api: { dms: { conversations: vi.fn() } } }));

const ME = 'me';
const msg = (id: string, from: string, to: string, extra: Partial<DirectMessage> = {}): DirectMessage => ({
  id,
  fromUserId: from,
  toUserId: to,
  fromUsername: from === ME ? 'yo' : `${from}-name`,
  fromAvatarUrl: from === ME ? null : `https://x/${from}.png`,
  content: `text ${id}`,
  createdAt: `2026-01-01T10:00:0${id.slice(-1)}.000Z`,
  deletedAt: null,
  ...extra,
});
const conv = (peerId: string, username = `${peerId}-name`): Conversation => ({
  peerId,
  username,
  avatarUrl: `https://x/${peerId}.png`,
  lastContent: 'old',
  lastAt: '2026-01-01T09:00:00.000Z',
  lastIsMine: false,
});

let s: ReturnType<typeof fakeSocket>;
const store = () => useDirectMessageStore.getState();
beforeEach(() => {
  store().reset();
  s = fakeSocket();
  setSocket(s.socket);
  useAuthStore.setState({ token: 'tok' });
});
afterEach(() => setSocket(null));

describe('seedFromServer', () => {
  it('keeps the list without counts and only counts above zero', async () => {
    vi.mocked(api.dms.conversations).mockResolvedValueOnce([
      { ...conv('a'), unread: 2 },
      { ...conv('b'), unread: 0 },
    ]);
    useDirectMessageStore.setState({ unread: { stale: 4 } });
    await store().seedFromServer();
    expect(api.dms.conversations).toHaveBeenCalledWith('tok');
    expect(store().conversations).toEqual([conv('a'), conv('b')]);
    expect(store().unread).toEqual({ a: 2 });
  });

  it('leaves everything as it was when the call fails', async () => {
    vi.mocked(api.dms.conversations).mockRejectedValueOnce(new Error('down'));
    useDirectMessageStore.setState({ conversations: [conv('a')], unread: { a: 1 } });
    await store().seedFromServer();
    expect(store().conversations).toEqual([conv('a')]);
    expect(store().unread).toEqual({ a: 1 });
  });
});

describe('loadHistory', () => {
  const existing: Thread = { messages: [msg('m5', 'p', ME)], hasMore: true, loaded: true };
  const page = [msg('m1', 'p', ME), msg('m2', ME, 'p')];
  it.each([
    { name: 'newest page without a thread', thread: undefined, before: undefined, answer: { messages: page, hasMore: true }, want: { messages: page, hasMore: true, loaded: true } },
    { name: 'newest page replaces a thread', thread: existing, before: undefined, answer: { messages: page }, want: { messages: page, hasMore: false, loaded: true } },
    { name: 'older page goes before', thread: existing, before: 'T', answer: { messages: page, hasMore: false }, want: { messages: [...page, ...existing.messages], hasMore: false, loaded: true } },
    { name: 'older page without a thread replaces', thread: undefined, before: 'T', answer: { messages: page, hasMore: true }, want: { messages: page, hasMore: true, loaded: true } },
    { name: 'an error changes nothing', thread: existing, before: 'T', answer: { error: 'x', messages: page }, want: existing },
    { name: 'no messages changes nothing', thread: undefined, before: undefined, answer: { hasMore: true }, want: undefined },
  ])('$name', ({ thread, before, answer, want }) => {
    if (thread) useDirectMessageStore.setState({ threads: { p: thread } });
    store().loadHistory('p', before);
    expect(s.emitted).toHaveLength(1);
    const [{ event, payload, ack }] = s.emitted;
    expect(event).toBe('dm:history');
    expect(payload).toEqual(before === undefined ? { withUserId: 'p' } : { withUserId: 'p', before });
    ack!(answer);
    expect(store().threads.p).toEqual(want);
  });
});

describe('applyIncoming', () => {
  it.each([
    {
      name: 'incoming, window closed: counted, name and picture from the message',
      message: msg('m1', 'p', ME),
      open: false,
      before: [conv('q'), conv('p', 'old-name')],
      startUnread: { p: 1 } as Record<string, number>,
      conversation: { peerId: 'p', username: 'p-name', avatarUrl: 'https://x/p.png', lastIsMine: false },
      unread: { p: 2 },
      read: false,
    },
    {
      name: 'incoming, window open: not counted and read at once',
      message: msg('m1', 'p', ME),
      open: true,
      before: [],
      startUnread: {} as Record<string, number>,
      conversation: { peerId: 'p', username: 'p-name', avatarUrl: 'https://x/p.png', lastIsMine: false },
      unread: {},
      read: true,
    },
    {
      name: 'own from another device: "Tú" side, name kept from the previous entry',
      message: msg('m1', ME, 'p'),
      open: false,
      before: [conv('q'), conv('p', 'kept')],
      startUnread: { p: 1 } as Record<string, number>,
      conversation: { peerId: 'p', username: 'kept', avatarUrl: 'https://x/p.png', lastIsMine: true },
      unread: { p: 1 },
      read: false,
    },
    {
      name: 'own to a new peer: empty name, no picture',
      message: msg('m1', ME, 'p'),
      open: false,
      before: [conv('q')],
      startUnread: {} as Record<string, number>,
      conversation: { peerId: 'p', username: '', avatarUrl: null, lastIsMine: true },
      unread: {},
      read: false,
    },
  ])('$name', ({ message, open, before, startUnread, conversation, unread, read }) => {
    useDirectMessageStore.setState({ conversations: before, unread: startUnread });
    store().setPeerOpen('p', open);
    store().applyIncoming(message, ME);
    const [top, ...rest] = store().conversations;
    expect(top).toEqual({ ...conversation, lastContent: message.content, lastAt: message.createdAt });
    expect(rest.map((c) => c.peerId)).toEqual(before.filter((c) => c.peerId !== 'p').map((c) => c.peerId));
    expect(store().unread).toEqual(unread);
    expect(s.emitted).toEqual(read ? [{ event: 'dm:read', payload: { withUserId: 'p' }, ack: undefined }] : []);
  });

  it('appends to a loaded thread once, and creates no thread for an unloaded peer', () => {
    useDirectMessageStore.setState({ threads: { p: { messages: [msg('m1', 'p', ME)], hasMore: false, loaded: true } } });
    store().applyIncoming(msg('m2', ME, 'p'), ME);
    store().applyIncoming(msg('m2', ME, 'p'), ME);
    store().applyIncoming(msg('m3', 'q', ME), ME);
    expect(store().threads.p.messages.map((m) => m.id)).toEqual(['m1', 'm2']);
    expect(store().threads.q).toBeUndefined();
  });
});

it('markRead tells the service and clears the count; applyRead only clears', () => {
  useDirectMessageStore.setState({ unread: { p: 3, q: 1 } });
  store().markRead('p');
  expect(s.emitted).toEqual([{ event: 'dm:read', payload: { withUserId: 'p' }, ack: undefined }]);
  store().applyRead('q');
  expect(store().unread).toEqual({});
  expect(s.emitted).toHaveLength(1);
});

it('send emits the text and shows nothing until the service sends it back', () => {
  useDirectMessageStore.setState({ threads: { p: { messages: [], hasMore: false, loaded: true } } });
  store().send('p', 'hola');
  expect(s.emitted).toEqual([{ event: 'dm:send', payload: { toUserId: 'p', content: 'hola' }, ack: expect.any(Function) }]);
  expect(store().threads.p.messages).toEqual([]);
});

it('skips emits silently without a connection', () => {
  setSocket(null);
  useDirectMessageStore.setState({ unread: { p: 1 } });
  expect(() => {
    store().loadHistory('p');
    store().send('p', 'x');
    store().markRead('p');
  }).not.toThrow();
  expect(s.emitted).toEqual([]);
  expect(store().unread).toEqual({});
});

it('totals the unread counts', () => {
  expect(totalUnread({})).toBe(0);
  expect(totalUnread({ a: 2, b: 5 })).toBe(7);
});

describe('unsent messages', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());
  const unsent = () => (store().unsent.p ?? []).map((u) => [u.content, u.sending, u.error ?? null]);
  const lastAck = () => s.emitted.filter((e) => e.event === 'dm:send').at(-1)!.ack!;

  const nothing = () => undefined;
  it.each([
    ['no connection', () => setSocket(null), nothing, [['hola', false, null]]],
    ['a refusal', nothing, () => lastAck()({ error: 'Vas muy rápido' }), [['hola', false, 'Vas muy rápido']]],
    ['no answer in 5 seconds', nothing, () => vi.advanceTimersByTime(5000), [['hola', false, 'sin respuesta del servicio']]],
    ['an acceptance', nothing, () => lastAck()({ ok: true }), []],
  ] as const)('after %s the text is kept as unsent or not', (_l, before, after, expected) => {
    before();
    store().send('p', 'hola');
    after();
    expect(unsent()).toEqual(expected);
  });

  it('a late acceptance drops what was kept after the time-out', () => {
    store().send('p', 'hola');
    vi.advanceTimersByTime(5000);
    expect(unsent()).toHaveLength(1);
    lastAck()({ ok: true });
    expect(unsent()).toEqual([]);
  });

  it('a retry sends the same text again: refused it stays with the reason, accepted it goes; discard drops it', () => {
    setSocket(null);
    store().send('p', 'uno');
    store().send('p', 'dos');
    setSocket(s.socket);
    const [first, second] = store().unsent.p;
    store().retryUnsent('p', first.localId);
    expect(unsent()[0]).toEqual(['uno', true, null]);
    store().retryUnsent('p', first.localId); // one try at a time
    expect(s.emitted.map((e) => [e.event, e.payload])).toEqual([['dm:send', { toUserId: 'p', content: 'uno' }]]);
    lastAck()({ error: 'No' });
    expect(unsent()).toEqual([['uno', false, 'No'], ['dos', false, null]]);
    store().retryUnsent('p', first.localId);
    lastAck()({ ok: true });
    expect(unsent()).toEqual([['dos', false, null]]);
    store().discardUnsent('p', second.localId);
    expect(store().unsent).toEqual({});
  });
});

it('a deletion announced by the service replaces the message and empties the conversation line when it was the newest', () => {
  useAuthStore.setState({ user: { id: ME, username: 'yo', avatarUrl: null } });
  useDirectMessageStore.setState({
    threads: { p: { messages: [msg('m1', 'p', ME), msg('m2', ME, 'p')], hasMore: false, loaded: true } },
    conversations: [{ ...conv('p'), lastContent: 'text m2' }],
  });
  const deleted = msg('m1', 'p', ME, { content: '', deletedAt: '2026-01-01T11:00:00.000Z' });
  store().applyDeleted(deleted);
  expect(store().threads.p.messages.map((m) => [m.id, m.deletedAt])).toEqual([['m1', deleted.deletedAt], ['m2', null]]);
  expect(store().conversations[0].lastContent).toBe('text m2');
  store().applyDeleted(msg('m2', ME, 'p', { content: '', deletedAt: '2026-01-01T11:00:00.000Z' }));
  expect(store().conversations[0].lastContent).toBe('');
});
