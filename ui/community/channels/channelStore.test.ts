import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useChannelStore } from './channelStore';
import { useAuthStore } from '../../core/stores/authStore';
import type { Room } from '../../core/api/types';

const room = (id: string, cmd = false, channel = 'c1'): Room => ({
  id, channel_id: channel, name: id, parent_id: null, is_command: cmd, tactical_ship_id: null, tactical_view_mode: null,
});

let calls: { url: string; method: string; body?: string }[];
let reply: (url: string, method: string) => Response;

beforeEach(() => {
  calls = [];
  vi.stubGlobal('fetch', async (url: string, init: RequestInit) => {
    calls.push({ url, method: init.method ?? 'GET', body: init.body as string });
    return reply(url, init.method ?? 'GET');
  });
  useAuthStore.setState({ token: 'tok', user: null });
  useChannelStore.setState({ channels: [], selectedChannelId: 'c1', rooms: [room('a', true), room('b'), room('x', true, 'c2')], channelsStatus: {} });
});
afterEach(() => vi.unstubAllGlobals());

describe('channel store', () => {
  it('marking a command room clears the mark on the others of the same channel without reloading', async () => {
    reply = () => new Response(JSON.stringify({ ...room('b'), is_command: true }));
    await useChannelStore.getState().setRoomCommand('c1', 'b', true);
    expect(useChannelStore.getState().rooms.map((r) => [r.id, r.is_command])).toEqual([['a', false], ['b', true], ['x', true]]);
    expect(calls).toHaveLength(1);
    expect(JSON.parse(calls[0].body!)).toEqual({ isCommand: true });
  });

  it('unmarking leaves the other rooms alone', async () => {
    reply = () => new Response(JSON.stringify({ ...room('a'), is_command: false }));
    await useChannelStore.getState().setRoomCommand('c1', 'a', false);
    expect(useChannelStore.getState().rooms.map((r) => r.is_command)).toEqual([false, false, true]);
  });

  it('a failed load keeps the previous lists', async () => {
    reply = () => new Response('{"error":"boom"}', { status: 500 });
    useChannelStore.setState({ channels: [{ id: 'c1' } as never] });
    await useChannelStore.getState().fetchChannels();
    await useChannelStore.getState().fetchRooms('c1');
    expect(useChannelStore.getState().channels).toHaveLength(1);
    expect(useChannelStore.getState().rooms).toHaveLength(3);
  });

  it('does nothing without a token', async () => {
    useAuthStore.setState({ token: null });
    await useChannelStore.getState().fetchChannels();
    await useChannelStore.getState().deleteRoom('c1', 'a');
    expect(calls).toHaveLength(0);
  });

  it('removing the selected channel clears the selection', () => {
    useChannelStore.setState({ channels: [{ id: 'c1' } as never, { id: 'c2' } as never] });
    useChannelStore.getState().removeChannel('c2');
    expect(useChannelStore.getState().selectedChannelId).toBe('c1');
    useChannelStore.getState().removeChannel('c1');
    expect(useChannelStore.getState()).toMatchObject({ channels: [], selectedChannelId: null, rooms: [] });
  });
});
