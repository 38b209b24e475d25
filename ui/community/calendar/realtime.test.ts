import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeSocket } from '../../core/realtime/fakeSocket';
import { setSocket } from '../../core/realtime/socket';
import { useAuthStore } from '../../core/stores/authStore';
import { useAvailabilityStore } from './availabilityStore';
import { useEventStore } from './eventStore';
import { registerCalendarListeners } from './realtime';
import { event, rsvp } from './testing';

let sock: ReturnType<typeof fakeSocket>;
let off: () => void;
const events = () => useEventStore.getState();
const ids = (c: string) => events().getChannelEvents(c).map((e) => e.id);
const AT = '2026-05-13T20:00:00.000Z';

beforeEach(() => {
  useAuthStore.setState({ token: 't', user: { id: 'me', username: 'Yo', avatarUrl: null } });
  useEventStore.getState().reset();
  useAvailabilityStore.getState().reset();
  sock = fakeSocket({ answers: { 'event:join': { ok: true } } });
  setSocket(sock.socket);
  off = registerCalendarListeners();
});
afterEach(() => {
  off();
  setSocket(null);
  vi.restoreAllMocks();
});

describe('calendar notices', () => {
  it('"event:created" files the event with its answers under its own channel', () => {
    events().hydrateChannel('c1', [event('a', AT)], []);
    sock.fire('event:created', { event: event('x', AT, { channel_id: 'c2' }), rsvps: [rsvp('x', 'ana')] });
    expect([ids('c1'), ids('c2'), events().getUserRsvpStatus('x', 'ana')]).toEqual([['a'], ['x'], 'going']);
  });

  it('"event:updated" replaces the event and keeps its answers', () => {
    events().hydrateChannel('c1', [event('a', AT)], [rsvp('a', 'ana', 'maybe')]);
    sock.fire('event:updated', { event: event('a', AT, { title: 'Nuevo título' }) });
    expect([events().getChannelEvents('c1')[0].title, events().getUserRsvpStatus('a', 'ana')]).toEqual(['Nuevo título', 'maybe']);
  });

  it('"event:deleted" removes it; "event:rsvp" sets the answer', () => {
    events().hydrateChannel('c1', [event('a', AT), event('b', AT)], []);
    sock.fire('event:deleted', { eventId: 'a', channelId: 'c1' });
    sock.fire('event:rsvp', rsvp('b', 'bob', 'declined'));
    expect([ids('c1'), events().getUserRsvpStatus('b', 'bob')]).toEqual([['b'], 'declined']);
  });

  it('"availability:updated" replaces that user\'s day', () => {
    useAvailabilityStore.getState().hydrate('c1', [{ userId: 'ana', dayOfWeek: 0, startMin: 0, endMin: 30 }]);
    sock.fire('availability:updated', { channelId: 'c1', userId: 'ana', dayOfWeek: 0, blocks: [{ startMin: 600, endMin: 720 }] });
    sock.fire('availability:updated', { channelId: 'c1', userId: 'bob', dayOfWeek: 3, blocks: [{ startMin: 60, endMin: 90 }] });
    expect(useAvailabilityStore.getState().byChannel.c1[0]).toEqual({ ana: [{ startMin: 600, endMin: 720 }] });
    expect(useAvailabilityStore.getState().byChannel.c1[3]).toEqual({ bob: [{ startMin: 60, endMin: 90 }] });
  });

  it.each([
    ['event:created', { event: { id: 'x', channel_id: 'c1', title: 'sin fecha', starts_at: 'mañana', duration_min: 60 } }],
    ['event:created', null],
    ['event:updated', { event: { id: 'a' } }],
    ['event:deleted', { eventId: 'a' }],
    ['event:rsvp', { event_id: 'a', user_id: 'ana', status: 'quizás' }],
    ['availability:updated', { channelId: 'c1', userId: 'ana', dayOfWeek: 8, blocks: [] }],
    ['availability:updated', { channelId: 'c1', userId: 'ana', dayOfWeek: 0, blocks: [{ startMin: 600, endMin: 615 }] }],
    ['availability:updated', { channelId: 'c1', userId: 'ana', dayOfWeek: 0, blocks: 'todo' }],
  ])('an unreadable "%s" changes nothing', (name, payload) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    events().hydrateChannel('c1', [event('a', AT)], [rsvp('a', 'ana')]);
    useAvailabilityStore.getState().hydrate('c1', [{ userId: 'ana', dayOfWeek: 0, startMin: 0, endMin: 30 }]);
    const before = [useEventStore.getState().eventsByChannel, useEventStore.getState().rsvpsByEvent, useAvailabilityStore.getState().byChannel];
    sock.fire(name, payload);
    expect([useEventStore.getState().eventsByChannel, useEventStore.getState().rsvpsByEvent, useAvailabilityStore.getState().byChannel]).toEqual(before);
    expect(warn).toHaveBeenCalled();
  });
});
