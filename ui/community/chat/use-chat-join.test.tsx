import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { fakeSocket } from '../../core/realtime/fakeSocket';
import { setSocket } from '../../core/realtime/socket';
import { renderHook } from '../../core/testing/hook';
import { readScope, useChatStore, type ChatTarget } from './chatStore';
import { msg } from './testing';
import { useChatJoin } from './use-chat-join';

let sock: ReturnType<typeof fakeSocket<Record<string, unknown>>>;
const sent = () => sock.emitted.map((e) => [e.event, e.payload]);
const CHANNEL: ChatTarget = { channelId: 'c1', roomId: null };
const ROOM: ChatTarget = { channelId: 'c1', roomId: 'r1' };
const page = { channelId: 'c1', roomId: null, limit: 50 };

beforeEach(() => {
  sock = fakeSocket<Record<string, unknown>>();
  setSocket(sock.socket);
  useChatStore.getState().reset();
});
afterEach(() => setSocket(null));

describe('joining a chat scope', () => {
  it.each([
    ['a scope never loaded: joins and asks for the first page', false, [['chat:join', CHANNEL], ['chat:history', page]]],
    ['a scope already loaded: only joins', true, [['chat:join', CHANNEL]]],
  ])('%s', (_l, loaded, expected) => {
    if (loaded) useChatStore.getState().setHistory('channel:c1', [msg('a', 1)], false);
    renderHook(() => useChatJoin(CHANNEL));
    expect(sent()).toEqual(expected);
  });

  it('after a reconnection joins again and merges the newest page into what is shown', async () => {
    useChatStore.getState().setHistory('channel:c1', [msg('a', 1), msg('b', 2)], false);
    renderHook(() => useChatJoin(CHANNEL));
    sock.emitted.length = 0;
    act(() => sock.fire('connect'));
    expect(sent()).toEqual([['chat:join', CHANNEL], ['chat:history', page]]);
    await act(async () => sock.emitted[1].ack!({ messages: [msg('b', 2), msg('c', 3)], hasMore: true }));
    expect(readScope(useChatStore.getState().scopes, 'channel:c1').messages.map((m) => m.id)).toEqual(['a', 'b', 'c']);
  });

  it('a reconnection before the first page arrived asks for it again', () => {
    renderHook(() => useChatJoin(CHANNEL));
    sock.emitted.length = 0;
    act(() => sock.fire('connect'));
    expect(sent()).toEqual([['chat:join', CHANNEL], ['chat:history', page]]);
  });

  it('another scope leaves the first; closing leaves and stops listening for reconnections', () => {
    useChatStore.getState().setHistory('channel:c1', [msg('a', 1)], false);
    useChatStore.getState().setHistory('room:r1', [msg('r', 1)], false);
    const hook = renderHook((t: ChatTarget) => useChatJoin(t), CHANNEL);
    sock.emitted.length = 0;
    hook.rerender(ROOM);
    expect(sent()).toEqual([['chat:leave', CHANNEL], ['chat:join', ROOM]]);
    sock.emitted.length = 0;
    hook.unmount();
    expect(sent()).toEqual([['chat:leave', ROOM]]);
    act(() => sock.fire('connect'));
    expect(sent()).toEqual([['chat:leave', ROOM]]);
  });
});
