import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { api } from '../../core/api/catalogue';
import { useEventStore } from './eventStore';
import { event, rsvp } from './testing';

const store = () => useEventStore.getState();
const ids = (channelId: string) => store().getChannelEvents(channelId).map((e) => e.id);

beforeEach(() => store().reset());
afterEach(() => vi.restoreAllMocks());

describe('the event store', () => {
  it('hydrating replaces the channel, gives every event an answer record and files the answers', () => {
    store().hydrateChannel('c1', [event('old', '2026-05-01T20:00:00.000Z')], [rsvp('old', 'ana')]);
    store().hydrateChannel('c2', [event('other', '2026-05-01T20:00:00.000Z', { channel_id: 'c2' })], []);
    store().hydrateChannel('c1', [event('b', '2026-05-03T20:00:00.000Z'), event('a', '2026-05-02T20:00:00.000Z')], [rsvp('a', 'ana', 'maybe'), rsvp('zz', 'bob')]);
    expect(ids('c1')).toEqual(['a', 'b']);
    expect(ids('c2')).toEqual(['other']);
    expect(store().rsvpsByEvent).toEqual({ other: {}, a: { ana: rsvp('a', 'ana', 'maybe') }, b: {} });
    expect([store().getUserRsvpStatus('a', 'ana'), store().getUserRsvpStatus('b', 'ana'), store().getUserRsvpStatus('gone', 'ana')]).toEqual(['maybe', null, null]);
  });

  it('an upsert without answers keeps the ones held; with answers replaces them', () => {
    store().hydrateChannel('c1', [event('a', '2026-05-02T20:00:00.000Z')], [rsvp('a', 'ana'), rsvp('a', 'bob', 'declined')]);
    store().upsertEvent(event('a', '2026-05-02T21:00:00.000Z', { title: 'Movido' }));
    expect(store().getChannelEvents('c1')[0]).toMatchObject({ title: 'Movido', starts_at: '2026-05-02T21:00:00.000Z' });
    expect(Object.keys(store().getEventRsvps('a')).sort()).toEqual(['ana', 'bob']);
    store().upsertEvent(event('a', '2026-05-02T21:00:00.000Z'), [rsvp('a', 'cid', 'maybe')]);
    expect(store().getEventRsvps('a')).toEqual({ cid: rsvp('a', 'cid', 'maybe') });
    store().upsertEvent(event('new', '2026-05-01T21:00:00.000Z'));
    expect([ids('c1'), store().getEventRsvps('new')]).toEqual([['new', 'a'], {}]);
  });

  it('an event moved to another channel leaves the first', () => {
    store().hydrateChannel('c1', [event('a', '2026-05-02T20:00:00.000Z')], []);
    store().upsertEvent(event('a', '2026-05-02T20:00:00.000Z', { channel_id: 'c2' }));
    expect([ids('c1'), ids('c2')]).toEqual([[], ['a']]);
  });

  it('removing takes the event and its answers; an answer is set per user', () => {
    store().hydrateChannel('c1', [event('a', '2026-05-02T20:00:00.000Z'), event('b', '2026-05-03T20:00:00.000Z')], [rsvp('a', 'ana')]);
    store().upsertRsvp(rsvp('b', 'ana', 'maybe'));
    store().upsertRsvp(rsvp('b', 'ana', 'declined'));
    store().removeEvent('c1', 'a');
    expect([ids('c1'), store().rsvpsByEvent]).toEqual([['b'], { b: { ana: rsvp('b', 'ana', 'declined') } }]);
    const before = store().eventsByChannel;
    store().removeEvent('c1', 'nothing');
    expect(store().eventsByChannel).toBe(before);
  });

  it('loading sends no range, drops unreadable records, and files only the newest of two loads', async () => {
    const answers: ((v: unknown) => void)[] = [];
    const list = vi.spyOn(api.events, 'list').mockImplementation(() => new Promise((r) => answers.push(r as (v: unknown) => void)));
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const first = store().load('c1');
    const second = store().load('c1');
    expect(list.mock.calls.map((c) => [c[0], c[2], c[3]])).toEqual([['c1', undefined, undefined], ['c1', undefined, undefined]]);
    answers[1]({ events: [event('new', '2026-05-02T20:00:00.000Z'), { id: 'junk' }], rsvps: [rsvp('new', 'ana'), { event_id: 'new', user_id: 'bob', status: 'yes' }] });
    await second;
    answers[0]({ events: [event('stale', '2026-05-02T20:00:00.000Z')], rsvps: [] });
    await first;
    expect(ids('c1')).toEqual(['new']);
    expect(store().getEventRsvps('new')).toEqual({ ana: rsvp('new', 'ana') });
  });

  it('a failed load rejects with the error and leaves the list', async () => {
    store().hydrateChannel('c1', [event('a', '2026-05-02T20:00:00.000Z')], []);
    vi.spyOn(api.events, 'list').mockRejectedValue(new Error('down'));
    await expect(store().load('c1')).rejects.toThrow('down');
    expect(ids('c1')).toEqual(['a']);
  });

  it('creating, saving, deleting and answering go to the service and leave the list to the notices', async () => {
    store().hydrateChannel('c1', [event('a', '2026-05-02T20:00:00.000Z')], []);
    const before = store().eventsByChannel;
    const create = vi.spyOn(api.events, 'create').mockResolvedValue(undefined);
    const patch = vi.spyOn(api.events, 'patch').mockResolvedValue(undefined);
    const del = vi.spyOn(api.events, 'delete').mockResolvedValue(undefined);
    const answer = vi.spyOn(api.events, 'rsvp').mockResolvedValue(undefined);
    const changes = { title: 'Op', description: null, startsAt: '2026-05-02T20:00:00.000Z', durationMin: 60, roomId: null, color: 'amber' };
    await store().create('c1', changes);
    await store().save('a', changes);
    await store().remove('a');
    await store().answer('a', 'maybe');
    expect(create.mock.calls[0][0]).toEqual({ channelId: 'c1', ...changes });
    expect(patch.mock.calls[0].slice(0, 2)).toEqual(['a', changes]);
    expect([del.mock.calls[0][0], answer.mock.calls[0].slice(0, 2)]).toEqual(['a', ['a', 'maybe']]);
    expect(store().eventsByChannel).toBe(before);
  });
});
