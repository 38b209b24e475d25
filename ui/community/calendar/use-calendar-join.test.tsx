import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { api } from '../../core/api/catalogue';
import { ApiError } from '../../core/api/client';
import { fakeSocket } from '../../core/realtime/fakeSocket';
import { setSocket } from '../../core/realtime/socket';
import { useAuthStore } from '../../core/stores/authStore';
import { renderHook } from '../../core/testing/hook';
import { settle } from '../../core/testing/mount';
import { useAvailabilityStore } from './availabilityStore';
import { useEventStore } from './eventStore';
import { useCalendarMembers } from './memberStore';
import { event } from './testing';
import { useCalendarJoin } from './use-calendar-join';

let sock: ReturnType<typeof fakeSocket>;
const sent = () => sock.emitted.map((e) => [e.event, e.payload]);
const AT = '2026-05-13T20:00:00.000Z';
let list: ReturnType<typeof vi.fn>;
let blocks: ReturnType<typeof vi.fn>;
let members: ReturnType<typeof vi.fn>;

beforeEach(() => {
  useAuthStore.setState({ token: 't', user: { id: 'me', username: 'Yo', avatarUrl: null } });
  useEventStore.getState().reset();
  useAvailabilityStore.getState().reset();
  useCalendarMembers.getState().reset();
  sock = fakeSocket({ answers: { 'event:join': { ok: true } } });
  setSocket(sock.socket);
  list = vi.spyOn(api.events, 'list').mockResolvedValue({ events: [event('a', AT)], rsvps: [] }) as never;
  blocks = vi.spyOn(api.availability, 'list').mockResolvedValue({ blocks: [{ userId: 'ana', dayOfWeek: 0, startMin: 0, endMin: 30 }] }) as never;
  members = vi.spyOn(api.channels, 'members').mockResolvedValue([{ id: 'ana', username: 'Ana', avatarUrl: null, role: 'member' }]) as never;
});
afterEach(() => {
  setSocket(null);
  vi.restoreAllMocks();
});

describe('an open calendar in its channel', () => {
  it('joins, loads the events, the availability and the members, and leaves on close', async () => {
    const hook = renderHook(() => useCalendarJoin('c1'));
    expect(hook.result.events).toEqual({ loading: true, loaded: false, error: null });
    await settle();
    expect(sent()).toEqual([['event:join', { channelId: 'c1' }]]);
    expect([list.mock.calls.length, blocks.mock.calls.length, members.mock.calls.length]).toEqual([1, 1, 1]);
    expect(hook.result).toEqual({ events: { loading: false, loaded: true, error: null }, availability: { loading: false, loaded: true, error: null } });
    expect(useEventStore.getState().getChannelEvents('c1').map((e) => e.id)).toEqual(['a']);
    hook.unmount();
    expect(sent()).toEqual([['event:join', { channelId: 'c1' }], ['event:leave', { channelId: 'c1' }]]);
  });

  it('after a reconnection joins again and reloads events and availability; once closed it does neither', async () => {
    const hook = renderHook(() => useCalendarJoin('c1'));
    await settle();
    sock.emitted.length = 0;
    list.mockResolvedValue({ events: [event('a', AT), event('while-away', AT)], rsvps: [] });
    blocks.mockResolvedValue({ blocks: [{ userId: 'bob', dayOfWeek: 2, startMin: 60, endMin: 90 }] });
    act(() => sock.fire('connect'));
    await settle();
    expect(sent()).toEqual([['event:join', { channelId: 'c1' }]]);
    expect([list.mock.calls.length, blocks.mock.calls.length]).toEqual([2, 2]);
    expect(useEventStore.getState().getChannelEvents('c1').map((e) => e.id)).toEqual(['a', 'while-away']);
    expect(useAvailabilityStore.getState().byChannel.c1[2]).toEqual({ bob: [{ startMin: 60, endMin: 90 }] });
    hook.unmount();
    sock.emitted.length = 0;
    act(() => sock.fire('connect'));
    await settle();
    expect([sent(), list.mock.calls.length]).toEqual([[], 2]);
  });

  it('loads only once the service has taken the join, so an event made in between is told, not missed', async () => {
    sock = fakeSocket();
    setSocket(sock.socket);
    renderHook(() => useCalendarJoin('c1'));
    await settle();
    expect([sent(), list.mock.calls.length]).toEqual([[['event:join', { channelId: 'c1' }]], 0]);
    act(() => sock.emitted[0].ack?.({ ok: true }));
    await settle();
    expect([list.mock.calls.length, blocks.mock.calls.length]).toEqual([1, 1]);
  });

  it('a join the service never answers still loads, after a while', async () => {
    vi.useFakeTimers();
    try {
      sock = fakeSocket();
      setSocket(sock.socket);
      renderHook(() => useCalendarJoin('c1'));
      await act(async () => vi.advanceTimersByTimeAsync(2900));
      expect(list.mock.calls.length).toBe(0);
      await act(async () => vi.advanceTimersByTimeAsync(200));
      expect(list.mock.calls.length).toBe(1);
    } finally {
      vi.useRealTimers();
    }
  });

  it('opening before the connection is up joins once it comes up', async () => {
    sock.raw.connected = false;
    renderHook(() => useCalendarJoin('c1'));
    await settle();
    expect(sent()).toEqual([]);
    sock.raw.connected = true;
    act(() => sock.fire('connect'));
    expect(sent()).toEqual([['event:join', { channelId: 'c1' }]]);
  });

  it.each([
    ['the service\'s message', new ApiError('Sin acceso al canal', 403), 'Sin acceso al canal'],
    ['a network failure', new TypeError('Failed to fetch'), 'No se pudieron cargar los eventos'],
  ])('a failed first load of the events shows %s; a later reload that works clears it', async (_l, error, text) => {
    list.mockRejectedValue(error);
    const hook = renderHook(() => useCalendarJoin('c1'));
    await settle();
    expect(hook.result.events).toEqual({ loading: false, loaded: false, error: text });
    list.mockResolvedValue({ events: [], rsvps: [] });
    act(() => sock.fire('connect'));
    await settle();
    expect(hook.result.events).toEqual({ loading: false, loaded: true, error: null });
  });

  it('the availability fails with its blocks or its members; the events do not need the members', async () => {
    members.mockRejectedValue(new TypeError('Failed to fetch'));
    const hook = renderHook(() => useCalendarJoin('c1'));
    await settle();
    expect(hook.result.availability.error).toBe('No se pudo cargar la disponibilidad');
    expect(hook.result.events.loaded).toBe(true);
  });

  it('a reload that fails after a first load keeps what is shown and says nothing', async () => {
    const hook = renderHook(() => useCalendarJoin('c1'));
    await settle();
    list.mockRejectedValue(new TypeError('Failed to fetch'));
    act(() => sock.fire('connect'));
    await settle();
    expect(hook.result.events).toEqual({ loading: false, loaded: true, error: null });
    expect(useEventStore.getState().getChannelEvents('c1').map((e) => e.id)).toEqual(['a']);
  });
});
