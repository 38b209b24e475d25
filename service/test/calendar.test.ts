import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import {
  BLOCK_NOT_SLOT, BLOCK_OUT_OF_DAY, BLOCKS_OVERLAP, checkDayBlocks, COLOR_INVALID, DAY_INVALID, DESCRIPTION_TOO_LONG,
  DURATION_INVALID, LIST_DEFAULT_BACK_MS, LIST_MAX_EVENTS, LIST_NO_END, listRange, parseInstant, RANGE_INVALID,
  RSVP_INVALID, STARTS_AT_INVALID, TOO_MANY_BLOCKS,
} from '../src/domain/calendar.js';
import { EVENT_BUDGETS, RATE_LIMITED } from '../src/realtime/event-budget.js';
import {
  api, createChannel, createRoom, joinChannel, register, serviceForTests, settle, type Client, type Payload, type TestUser,
} from './helpers.js';

const { svc, connect } = serviceForTests();

const EVENT_KEYS = ['channel_id', 'color', 'creator_id', 'description', 'duration_min', 'id', 'room_id', 'starts_at', 'title'];
const DAY_MS = 24 * 3600_000;

const ok = (ack: Payload) => assert.equal(ack.error, undefined, `refused: ${ack.error}`);

/** A channel with an owner and two plain members, a root room with a station; all connected, the first two following the calendar. */
async function calendar() {
  const owner = await register(svc);
  const member = await register(svc);
  const quiet = await register(svc);
  const channel = await createChannel(svc, owner, 'Calendario');
  await joinChannel(svc, member, channel.invite_code);
  await joinChannel(svc, quiet, channel.invite_code);
  const root = (await createRoom(svc, owner, channel.id, 'Puente')).id;
  const station = (await createRoom(svc, owner, channel.id, 'Torreta', root)).id;
  const a = await connect(owner);
  const b = await connect(member);
  const q = await connect(quiet);
  ok(await a.request('event:join', { channelId: channel.id }));
  ok(await b.request('event:join', { channelId: channel.id }));
  return { owner, member, quiet, channel, root, station, a, b, q };
}

const newEvent = (channelId: string, extra: object = {}) => ({
  channelId, title: 'Operación Nyx', description: null, startsAt: '2030-03-01T20:00:00Z', durationMin: 120, roomId: null, color: 'violet', ...extra,
});

async function createEvent(user: TestUser, body: object) {
  const res = await api(svc, 'POST', '/api/events', body, user.token);
  assert.equal(res.status, 201, JSON.stringify(res.body));
  return res.body;
}

const eventRows = (channelId: string) => svc.db.prepare('SELECT * FROM events WHERE channel_id = ? ORDER BY id').all(channelId);
const blockRows = (channelId: string) => svc.db.prepare('SELECT * FROM availability_blocks WHERE channel_id = ? ORDER BY user_id, day_of_week, start_min').all(channelId);
const calendarEvents = (c: Client, since: number) =>
  c.events.slice(since).filter((e) => e.event.startsWith('event:') || e.event === 'availability:updated');

describe('calendar rules', () => {
  it('reads ISO 8601 instants with a zone, refusing impossible dates', () => {
    const cases: [string, number | undefined][] = [
      ['2026-01-31T20:00:00Z', Date.UTC(2026, 0, 31, 20)],
      ['2026-01-31T20:00Z', Date.UTC(2026, 0, 31, 20)],
      ['2026-01-31T20:00:00.250Z', Date.UTC(2026, 0, 31, 20, 0, 0, 250)],
      ['2026-03-01T20:00:00-03:00', Date.UTC(2026, 2, 1, 23)],
      ['2026-03-01T01:30:00+0530', Date.UTC(2026, 1, 28, 20)],
      ['2028-02-29T00:00:00Z', Date.UTC(2028, 1, 29)],
      ['2026-02-29T00:00:00Z', undefined],
      ['2026-02-30T10:00:00Z', undefined],
      ['2026-04-31T10:00:00Z', undefined],
      ['2026-13-01T10:00:00Z', undefined],
      ['2026-01-01T24:00:00Z', undefined],
      ['2026-01-01T10:60:00Z', undefined],
      ['2026-01-01T10:00:00', undefined],
      ['2026-01-01', undefined],
      ['mañana a las 20', undefined],
      [' 2026-01-01T10:00:00Z', undefined],
      ['2026-01-01T10:00:00+25:00', undefined],
    ];
    for (const [text, want] of cases) assert.equal(parseInstant(text), want, text);
    assert.equal(parseInstant(1767261600000), undefined, 'a number is not a text');
  });

  it('checks a day of blocks: half hours within the day, none overlapping, sorted', () => {
    const cases: [string, { startMin: unknown; endMin: unknown }[], string | { startMin: number; endMin: number }[]][] = [
      ['empty', [], []],
      ['sorted on the way', [{ startMin: 780, endMin: 810 }, { startMin: 600, endMin: 720 }], [{ startMin: 600, endMin: 720 }, { startMin: 780, endMin: 810 }]],
      ['whole day', [{ startMin: 0, endMin: 1440 }], [{ startMin: 0, endMin: 1440 }]],
      ['touching', [{ startMin: 0, endMin: 30 }, { startMin: 30, endMin: 60 }], [{ startMin: 0, endMin: 30 }, { startMin: 30, endMin: 60 }]],
      ['overlap', [{ startMin: 600, endMin: 720 }, { startMin: 690, endMin: 750 }], BLOCKS_OVERLAP],
      ['same block twice', [{ startMin: 60, endMin: 90 }, { startMin: 60, endMin: 90 }], BLOCKS_OVERLAP],
      ['inside another', [{ startMin: 0, endMin: 600 }, { startMin: 60, endMin: 90 }], BLOCKS_OVERLAP],
      ['not a half hour', [{ startMin: 600, endMin: 645 }], BLOCK_NOT_SLOT],
      ['fraction', [{ startMin: 0.5, endMin: 30 }], BLOCK_NOT_SLOT],
      ['text', [{ startMin: '0', endMin: 30 }], BLOCK_NOT_SLOT],
      ['empty block', [{ startMin: 60, endMin: 60 }], BLOCK_OUT_OF_DAY],
      ['backwards', [{ startMin: 90, endMin: 60 }], BLOCK_OUT_OF_DAY],
      ['before midnight', [{ startMin: -30, endMin: 30 }], BLOCK_OUT_OF_DAY],
      ['past the day', [{ startMin: 1410, endMin: 1470 }], BLOCK_OUT_OF_DAY],
      ['49 blocks', Array.from({ length: 49 }, (_, i) => ({ startMin: i * 30, endMin: i * 30 + 30 })), TOO_MANY_BLOCKS],
    ];
    for (const [label, blocks, want] of cases) {
      const got = checkDayBlocks(blocks);
      assert.deepEqual(got, typeof want === 'string' ? { ok: false, error: want } : { ok: true, value: want }, label);
    }
  });

  it('chooses the list window: from 180 days back without end by default, or the given ends in order', () => {
    const now = Date.UTC(2026, 5, 1);
    assert.deepEqual(listRange(undefined, undefined, now), { ok: true, value: { from: now - LIST_DEFAULT_BACK_MS, to: LIST_NO_END } });
    assert.deepEqual(listRange('2026-01-01T00:00:00Z', undefined, now), { ok: true, value: { from: Date.UTC(2026, 0, 1), to: LIST_NO_END } });
    assert.deepEqual(listRange(undefined, '2026-07-01T00:00:00Z', now), { ok: true, value: { from: now - LIST_DEFAULT_BACK_MS, to: Date.UTC(2026, 6, 1) } });
    for (const [from, to] of [['ayer', undefined], ['2026-02-01T00:00:00Z', '2026-01-01T00:00:00Z'], ['2026-01-01T00:00:00Z', '2026-01-01T00:00:00Z']]) {
      assert.deepEqual(listRange(from, to, now), { ok: false, error: RANGE_INVALID }, `${from} ${to}`);
    }
  });
});

describe('calendar events', () => {
  it('creates, lists, answers, edits and deletes events, telling the open calendars', async () => {
    const { owner, member, channel, root, a, b } = await calendar();
    const markB = b.mark();
    const title = 'T'.repeat(140);
    const created = await createEvent(owner, newEvent(channel.id, {
      title: `  ${title}  `, description: '  Traer misiles  ', startsAt: '2030-03-01T20:00:00-03:00', roomId: root,
    }));
    assert.deepEqual(Object.keys(created).sort(), EVENT_KEYS);
    assert.deepEqual({ ...created, id: undefined }, {
      id: undefined, channel_id: channel.id, creator_id: owner.id, title, description: 'Traer misiles',
      starts_at: '2030-03-01T23:00:00.000Z', duration_min: 120, room_id: root, color: 'violet',
    });
    assert.deepEqual(await b.next('event:created', () => true, 3000, markB), { event: created, rsvps: [] });
    await a.next('event:created', (p) => p.event.id === created.id);

    // Only the required fields: no description, no room, the first colour.
    const bare = await createEvent(member, { channelId: channel.id, title: 'Minería', startsAt: '2030-02-01T10:00:00Z', durationMin: 30, description: '   ' });
    assert.deepEqual([bare.description, bare.room_id, bare.color, bare.creator_id], [null, null, 'amber', member.id]);

    assert.deepEqual((await api(svc, 'GET', `/api/events/${created.id}`, undefined, member.token)).body, created);

    const since = a.mark();
    const going = await api(svc, 'PUT', `/api/events/${created.id}/rsvp`, { status: 'going' }, member.token);
    assert.deepEqual([going.status, going.body], [200, { event_id: created.id, user_id: member.id, status: 'going' }]);
    assert.deepEqual(await a.next('event:rsvp', () => true, 3000, since), going.body);
    assert.equal((await api(svc, 'PUT', `/api/events/${created.id}/rsvp`, { status: 'maybe' }, owner.token)).status, 200);
    assert.equal((await api(svc, 'PUT', `/api/events/${created.id}/rsvp`, { status: 'declined' }, member.token)).status, 200, 'a new answer replaces the old');

    const listed = await api(svc, 'GET', `/api/events?channelId=${channel.id}`, undefined, member.token);
    assert.equal(listed.status, 200);
    assert.deepEqual(listed.body.events.map((e: Payload) => e.id), [bare.id, created.id], 'in start order');
    assert.deepEqual(
      listed.body.rsvps.map((r: Payload) => [r.user_id, r.status]).sort(),
      [[member.id, 'declined'], [owner.id, 'maybe']].sort(),
    );

    const markEdit = b.mark();
    const edited = await api(svc, 'PATCH', `/api/events/${created.id}`, { title: 'Nyx II', description: null, roomId: null, color: 'zinc', durationMin: 1440 }, owner.token);
    assert.equal(edited.status, 200);
    assert.deepEqual(edited.body, { ...created, title: 'Nyx II', description: null, room_id: null, color: 'zinc', duration_min: 1440 });
    assert.deepEqual(await b.next('event:updated', () => true, 3000, markEdit), { event: edited.body });

    const markDelete = b.mark();
    assert.equal((await api(svc, 'DELETE', `/api/events/${created.id}`, undefined, owner.token)).status, 204);
    assert.deepEqual(await b.next('event:deleted', () => true, 3000, markDelete), { eventId: created.id, channelId: channel.id });
    assert.equal((await api(svc, 'GET', `/api/events/${created.id}`, undefined, owner.token)).status, 404);
    assert.deepEqual(svc.db.prepare('SELECT * FROM event_rsvps WHERE event_id = ?').all(created.id), [], 'answers go with it');
  });

  it('refuses bad events with a Spanish error, storing and announcing nothing', async () => {
    const { owner, member, channel, station, b } = await calendar();
    const outsider = await register(svc);
    const other = await createChannel(svc, outsider, 'Ajeno');
    const foreignRoom = (await createRoom(svc, outsider, other.id, 'Ajena')).id;
    const before = eventRows(channel.id);
    const since = b.mark();

    const cases: [string, object, number, string?][] = [
      ['141-character title', newEvent(channel.id, { title: 'x'.repeat(141) }), 400, 'El título debe tener entre 1 y 140 caracteres'],
      ['blank title', newEvent(channel.id, { title: '   ' }), 400, 'El título debe tener entre 1 y 140 caracteres'],
      ['invisible title', newEvent(channel.id, { title: 'Op\u200bNyx' }), 400],
      ['no title', { ...newEvent(channel.id), title: undefined }, 400],
      ['2,001-character description', newEvent(channel.id, { description: 'd'.repeat(2001) }), 400, DESCRIPTION_TOO_LONG],
      ['no zone', newEvent(channel.id, { startsAt: '2030-03-01T20:00:00' }), 400, STARTS_AT_INVALID],
      ['impossible day', newEvent(channel.id, { startsAt: '2030-02-30T20:00:00Z' }), 400, STARTS_AT_INVALID],
      ['words for a date', newEvent(channel.id, { startsAt: 'el sábado' }), 400, STARTS_AT_INVALID],
      ['number for a date', newEvent(channel.id, { startsAt: 1900000000000 }), 400],
      ['no start', { ...newEvent(channel.id), startsAt: undefined }, 400],
      ['zero minutes', newEvent(channel.id, { durationMin: 0 }), 400, DURATION_INVALID],
      ['over a day', newEvent(channel.id, { durationMin: 1441 }), 400, DURATION_INVALID],
      ['fraction of a minute', newEvent(channel.id, { durationMin: 60.5 }), 400, DURATION_INVALID],
      ['text minutes', newEvent(channel.id, { durationMin: '60' }), 400],
      ['unknown colour', newEvent(channel.id, { color: 'red' }), 400, COLOR_INVALID],
      ['colour as hex', newEvent(channel.id, { color: '#f59e0b' }), 400, COLOR_INVALID],
      ['room of another channel', newEvent(channel.id, { roomId: foreignRoom }), 400, 'Esa sala no existe en este canal'],
      ['unknown room', newEvent(channel.id, { roomId: 'no-such-room' }), 400, 'Esa sala no existe en este canal'],
      ['no channel', { ...newEvent(channel.id), channelId: undefined }, 400],
      ['unknown channel', newEvent('no-such-channel'), 404, 'Canal no encontrado'],
    ];
    for (const [label, body, status, error] of cases) {
      const res = await api(svc, 'POST', '/api/events', body, member.token);
      assert.equal(res.status, status, label);
      assert.equal(typeof res.body.error, 'string', label);
      if (error) assert.equal(res.body.error, error, label);
    }
    const byOutsider = await api(svc, 'POST', '/api/events', newEvent(channel.id), outsider.token);
    assert.deepEqual([byOutsider.status, byOutsider.body.error], [403, 'No sos miembro de este canal']);

    // A station is a room of the channel: an event may be held there.
    const inStation = await createEvent(member, newEvent(channel.id, { roomId: station }));
    assert.equal(inStation.room_id, station);
    assert.equal((await api(svc, 'DELETE', `/api/events/${inStation.id}`, undefined, owner.token)).status, 204);

    await settle();
    assert.deepEqual(eventRows(channel.id), before, 'nothing stored');
    assert.deepEqual(calendarEvents(b, since).map((e) => e.event), ['event:created', 'event:deleted'], 'only the good one announced');
  });

  it('lets the creator, the owner, admins and manage_events change an event; others may only answer', async () => {
    const { owner, member, quiet, channel, b } = await calendar();
    const admin = await register(svc);
    const planner = await register(svc);
    const outsider = await register(svc);
    for (const u of [admin, planner]) await joinChannel(svc, u, channel.invite_code);
    assert.equal((await api(svc, 'PATCH', `/api/channels/${channel.id}/members/${admin.id}`, { role: 'admin' }, owner.token)).status, 204);
    const role = await api(svc, 'POST', `/api/channels/${channel.id}/roles`, { name: 'Planner', permissions: ['manage_events'] }, owner.token);
    assert.equal((await api(svc, 'PUT', `/api/channels/${channel.id}/members/${planner.id}/roles`, { roleIds: [role.body.id] }, owner.token)).status, 204);

    const event = await createEvent(member, newEvent(channel.id));
    await settle();
    const before = eventRows(channel.id);
    const since = b.mark();
    const refusals: [string, TestUser, string, string, object | undefined, number, string][] = [
      ['another member edits', quiet, 'PATCH', `/api/events/${event.id}`, { title: 'Mía' }, 403, 'Solo quien creó el evento o quien gestiona el calendario puede cambiarlo'],
      ['another member deletes', quiet, 'DELETE', `/api/events/${event.id}`, undefined, 403, 'Solo quien creó el evento o quien gestiona el calendario puede cambiarlo'],
      ['outsider edits', outsider, 'PATCH', `/api/events/${event.id}`, { title: 'Mía' }, 403, 'No sos miembro de este canal'],
      ['outsider reads', outsider, 'GET', `/api/events/${event.id}`, undefined, 403, 'No sos miembro de este canal'],
      ['outsider answers', outsider, 'PUT', `/api/events/${event.id}/rsvp`, { status: 'going' }, 403, 'No sos miembro de este canal'],
      ['unknown event edited', owner, 'PATCH', '/api/events/no-such-event', { title: 'x' }, 404, 'Evento no encontrado'],
      ['unknown event answered', owner, 'PUT', '/api/events/no-such-event/rsvp', { status: 'going' }, 404, 'Evento no encontrado'],
      ['unknown answer', quiet, 'PUT', `/api/events/${event.id}/rsvp`, { status: 'yes' }, 400, RSVP_INVALID],
      ['141-character title', member, 'PATCH', `/api/events/${event.id}`, { title: 'x'.repeat(141) }, 400, 'El título debe tener entre 1 y 140 caracteres'],
      ['unknown colour', member, 'PATCH', `/api/events/${event.id}`, { color: 'magenta' }, 400, COLOR_INVALID],
      ['bad start', member, 'PATCH', `/api/events/${event.id}`, { startsAt: '2030-13-01T00:00:00Z' }, 400, STARTS_AT_INVALID],
      // A good change beside a bad one: neither is applied.
      ['good title, foreign room', member, 'PATCH', `/api/events/${event.id}`, { title: 'Bien', roomId: 'no-such-room' }, 400, 'Esa sala no existe en este canal'],
      ['nothing to change', member, 'PATCH', `/api/events/${event.id}`, {}, 400, ''],
    ];
    for (const [label, who, method, url, body, status, error] of refusals) {
      const res = await api(svc, method, url, body, who.token);
      assert.equal(res.status, status, label);
      if (error) assert.equal(res.body.error, error, label);
      else assert.equal(typeof res.body.error, 'string', label);
    }
    await settle();
    assert.deepEqual(eventRows(channel.id), before, 'unchanged');
    assert.deepEqual(svc.db.prepare('SELECT * FROM event_rsvps WHERE event_id = ?').all(event.id), []);
    assert.deepEqual(calendarEvents(b, since), []);

    for (const who of [member, owner, admin, planner]) {
      const res = await api(svc, 'PATCH', `/api/events/${event.id}`, { title: `Por ${who.username}` }, who.token);
      assert.equal(res.status, 200, who.username);
    }
    assert.equal((await api(svc, 'PUT', `/api/events/${event.id}/rsvp`, { status: 'going' }, quiet.token)).status, 200, 'any member answers');
    assert.equal((await api(svc, 'DELETE', `/api/events/${event.id}`, undefined, planner.token)).status, 204);
    assert.equal((await api(svc, 'DELETE', `/api/events/${event.id}`, undefined, owner.token)).status, 404);
  });

  it('lists a window of events: by default from 180 days back, at most 1,000, earliest first', async () => {
    const { owner, member, channel } = await calendar();
    const outsider = await register(svc);
    const now = Date.now();
    const at = (ms: number) => new Date(ms).toISOString();
    const add = (startsAt: number, durationMin = 60) =>
      svc.events.create(channel.id, owner.id, { title: 'x', description: null, startsAt, durationMin, roomId: null, color: 'sky' }).id;
    const tooOld = add(now - LIST_DEFAULT_BACK_MS - DAY_MS);
    const old = add(now - LIST_DEFAULT_BACK_MS + DAY_MS);
    const running = add(now - 30 * 60_000, 120);
    const soon = add(now + DAY_MS);
    const far = add(now + 5 * 365 * DAY_MS);
    const list = async (query: string, who = member) => api(svc, 'GET', `/api/events?channelId=${channel.id}${query}`, undefined, who.token);

    assert.deepEqual((await list('')).body.events.map((e: Payload) => e.id), [old, running, soon, far]);
    // An event still running at `from` is in the window; one that ended before it is not.
    assert.deepEqual((await list(`&from=${encodeURIComponent(at(now))}`)).body.events.map((e: Payload) => e.id), [running, soon, far]);
    assert.deepEqual((await list(`&from=${encodeURIComponent(at(now + 2 * 3600_000))}`)).body.events.map((e: Payload) => e.id), [soon, far]);
    assert.deepEqual(
      (await list(`&from=${encodeURIComponent(at(now - 2 * LIST_DEFAULT_BACK_MS))}&to=${encodeURIComponent(at(now))}`)).body.events.map((e: Payload) => e.id),
      [tooOld, old, running],
    );
    assert.deepEqual((await list(`&to=${encodeURIComponent(at(now + 2 * DAY_MS))}`)).body.events.map((e: Payload) => e.id), [old, running, soon]);

    const refusals: [string, string, TestUser, number, string][] = [
      ['from not a date', '&from=ayer', member, 400, RANGE_INVALID],
      ['from after to', `&from=${encodeURIComponent(at(now))}&to=${encodeURIComponent(at(now - DAY_MS))}`, member, 400, RANGE_INVALID],
      ['non-member lists', '', outsider, 403, 'No sos miembro de este canal'],
    ];
    for (const [label, query, who, status, error] of refusals) {
      const res = await list(query, who);
      assert.deepEqual([res.status, res.body.error], [status, error], label);
    }
    assert.equal((await api(svc, 'GET', '/api/events', undefined, member.token)).status, 400, 'no channel');
    assert.equal((await api(svc, 'GET', '/api/events?channelId=no-such-channel', undefined, member.token)).status, 404);

    svc.db.transaction(() => {
      for (let i = 0; i < LIST_MAX_EVENTS + 5; i++) add(now + 2 * DAY_MS + i * 60_000);
    })();
    const full = (await list('')).body.events;
    assert.equal(full.length, LIST_MAX_EVENTS);
    assert.deepEqual(full.slice(0, 3).map((e: Payload) => e.id), [old, running, soon], 'the earliest kept');
    assert.ok(full.every((e: Payload, i: number) => i === 0 || e.starts_at >= full[i - 1].starts_at));
  });

  it('unbinds the events of a deleted room and its stations, telling the open calendars', async () => {
    const { owner, channel, root, station, b } = await calendar();
    const otherRoom = (await createRoom(svc, owner, channel.id, 'Hangar')).id;
    const inRoot = await createEvent(owner, newEvent(channel.id, { roomId: root }));
    const inStation = await createEvent(owner, newEvent(channel.id, { roomId: station }));
    const elsewhere = await createEvent(owner, newEvent(channel.id, { roomId: otherRoom }));
    await settle();
    const since = b.mark();
    assert.equal((await api(svc, 'DELETE', `/api/channels/${channel.id}/rooms/${root}`, undefined, owner.token)).status, 204);
    await b.next('event:updated', () => b.received('event:updated', since).length >= 2, 3000, since);
    await settle();
    const updated = b.received('event:updated', since);
    assert.deepEqual(updated.map((p) => p.event.id).sort(), [inRoot.id, inStation.id].sort());
    for (const p of updated) assert.equal(p.event.room_id, null);
    const listed = (await api(svc, 'GET', `/api/events?channelId=${channel.id}`, undefined, owner.token)).body.events;
    assert.deepEqual(Object.fromEntries(listed.map((e: Payload) => [e.id, e.room_id])), { [inRoot.id]: null, [inStation.id]: null, [elsewhere.id]: otherRoom });
  });
});

describe('weekly availability', () => {
  it('replaces a day at a time, lists every member, and tells the open calendars', async () => {
    const { owner, member, channel, a, b } = await calendar();
    const put = (who: TestUser, dayOfWeek: number, blocks: object[]) =>
      api(svc, 'PUT', '/api/availability', { channelId: channel.id, dayOfWeek, blocks }, who.token);

    const since = a.mark();
    assert.equal((await put(member, 0, [{ startMin: 780, endMin: 810 }, { startMin: 600, endMin: 720 }])).status, 204);
    assert.deepEqual(await a.next('availability:updated', () => true, 3000, since), {
      channelId: channel.id, userId: member.id, dayOfWeek: 0, blocks: [{ startMin: 600, endMin: 720 }, { startMin: 780, endMin: 810 }],
    });
    assert.equal((await put(member, 6, [{ startMin: 1380, endMin: 1440 }])).status, 204);
    assert.equal((await put(owner, 0, [{ startMin: 0, endMin: 30 }])).status, 204);
    assert.equal((await put(member, 0, [{ startMin: 1200, endMin: 1260 }])).status, 204, 'replaces the day');

    const listed = await api(svc, 'GET', `/api/availability?channelId=${channel.id}`, undefined, owner.token);
    assert.equal(listed.status, 200);
    const want = [
      { userId: member.id, dayOfWeek: 0, startMin: 1200, endMin: 1260 },
      { userId: member.id, dayOfWeek: 6, startMin: 1380, endMin: 1440 },
      { userId: owner.id, dayOfWeek: 0, startMin: 0, endMin: 30 },
    ];
    const order = (x: Payload[]) => [...x].sort((p, q) => `${p.userId}${p.dayOfWeek}${p.startMin}`.localeCompare(`${q.userId}${q.dayOfWeek}${q.startMin}`));
    assert.deepEqual(order(listed.body.blocks), order(want));

    const markClear = b.mark();
    assert.equal((await put(member, 6, [])).status, 204, 'an empty list clears the day');
    assert.deepEqual(await b.next('availability:updated', () => true, 3000, markClear), { channelId: channel.id, userId: member.id, dayOfWeek: 6, blocks: [] });
    const markDelete = b.mark();
    assert.equal((await api(svc, 'DELETE', `/api/availability?channelId=${channel.id}&dayOfWeek=0`, undefined, owner.token)).status, 204);
    assert.deepEqual(await b.next('availability:updated', () => true, 3000, markDelete), { channelId: channel.id, userId: owner.id, dayOfWeek: 0, blocks: [] });
    assert.deepEqual((await api(svc, 'GET', `/api/availability?channelId=${channel.id}`, undefined, member.token)).body.blocks, [want[0]]);
  });

  it('refuses bad days and blocks, keeping what the day held', async () => {
    const { member, channel, b } = await calendar();
    const outsider = await register(svc);
    const put = (who: TestUser, body: object) => api(svc, 'PUT', '/api/availability', body, who.token);
    assert.equal((await put(member, { channelId: channel.id, dayOfWeek: 2, blocks: [{ startMin: 60, endMin: 120 }] })).status, 204);
    await settle();
    const before = blockRows(channel.id);
    const since = b.mark();

    const day = (blocks: object[], dayOfWeek: unknown = 2) => ({ channelId: channel.id, dayOfWeek, blocks });
    const cases: [string, TestUser, object, number, string?][] = [
      ['overlapping blocks', member, day([{ startMin: 600, endMin: 720 }, { startMin: 690, endMin: 750 }]), 400, BLOCKS_OVERLAP],
      ['not a half hour', member, day([{ startMin: 600, endMin: 615 }]), 400, BLOCK_NOT_SLOT],
      ['empty block', member, day([{ startMin: 600, endMin: 600 }]), 400, BLOCK_OUT_OF_DAY],
      ['past midnight', member, day([{ startMin: 1410, endMin: 1470 }]), 400, BLOCK_OUT_OF_DAY],
      ['negative', member, day([{ startMin: -30, endMin: 30 }]), 400, BLOCK_OUT_OF_DAY],
      ['49 blocks', member, day(Array.from({ length: 49 }, (_, i) => ({ startMin: i * 30, endMin: i * 30 + 30 }))), 400, TOO_MANY_BLOCKS],
      ['text minutes', member, day([{ startMin: '600', endMin: 630 }]), 400],
      ['block without end', member, day([{ startMin: 600 }]), 400],
      ['day 7', member, day([], 7), 400, DAY_INVALID],
      ['day -1', member, day([], -1), 400, DAY_INVALID],
      ['half a day', member, day([], 1.5), 400, DAY_INVALID],
      ['no blocks', member, { channelId: channel.id, dayOfWeek: 2 }, 400],
      ['non-member', outsider, day([{ startMin: 0, endMin: 30 }]), 403, 'No sos miembro de este canal'],
      ['unknown channel', member, { ...day([]), channelId: 'no-such-channel' }, 404, 'Canal no encontrado'],
    ];
    for (const [label, who, body, status, error] of cases) {
      const res = await put(who, body);
      assert.equal(res.status, status, label);
      assert.equal(typeof res.body.error, 'string', label);
      if (error) assert.equal(res.body.error, error, label);
    }
    const clears: [string, TestUser, string, number][] = [
      ['day 9', member, `channelId=${channel.id}&dayOfWeek=9`, 400],
      ['day as a word', member, `channelId=${channel.id}&dayOfWeek=lunes`, 400],
      ['no day', member, `channelId=${channel.id}`, 400],
      ['non-member', outsider, `channelId=${channel.id}&dayOfWeek=2`, 403],
    ];
    for (const [label, who, query, status] of clears) {
      assert.equal((await api(svc, 'DELETE', `/api/availability?${query}`, undefined, who.token)).status, status, label);
    }
    assert.equal((await api(svc, 'GET', `/api/availability?channelId=${channel.id}`, undefined, outsider.token)).status, 403, 'non-member lists');
    await settle();
    assert.deepEqual(blockRows(channel.id), before, 'the day keeps its blocks');
    assert.deepEqual(calendarEvents(b, since), []);
  });
});

describe('calendar scope', () => {
  it('reaches only the connections that opened this calendar, members only', async () => {
    const { owner, member, channel, a, b, q } = await calendar();
    const outsider = await register(svc);
    const other = await createChannel(svc, outsider, 'Ajeno');
    const c = await connect(outsider);

    const refusals: [string, Client, string, unknown, string][] = [
      ['non-member joins', c, 'event:join', { channelId: channel.id }, 'No sos miembro de este canal'],
      ['unknown channel', b, 'event:join', { channelId: 'no-such-channel' }, 'Canal no encontrado'],
      ['no channel', b, 'event:join', {}, 'invalid_payload'],
      ['channel as a number', b, 'event:join', { channelId: 5 }, 'invalid_payload'],
    ];
    for (const [label, who, event, payload, error] of refusals) assert.deepEqual(await who.request(event, payload), { error }, label);
    // The outsider follows a calendar of their own meanwhile.
    ok(await c.request('event:join', { channelId: other.id }));

    const marks = { b: b.mark(), q: q.mark(), c: c.mark() };
    const event = await createEvent(owner, newEvent(channel.id));
    await api(svc, 'PUT', '/api/availability', { channelId: channel.id, dayOfWeek: 1, blocks: [{ startMin: 0, endMin: 60 }] }, member.token);
    const marker = await createEvent(outsider, newEvent(other.id));
    await c.next('event:created', (p) => p.event.id === marker.id, 3000, marks.c);
    await b.next('availability:updated', () => true, 3000, marks.b);
    await settle();
    assert.deepEqual(calendarEvents(b, marks.b).map((e) => e.event), ['event:created', 'availability:updated']);
    assert.deepEqual(calendarEvents(q, marks.q), [], 'a member who did not open the calendar');
    assert.deepEqual(calendarEvents(c, marks.c).map((e) => e.payload.event?.id), [marker.id], 'only their own calendar');

    ok(await b.request('event:leave', { channelId: channel.id }));
    const afterLeave = b.mark();
    const markA = a.mark();
    assert.equal((await api(svc, 'PUT', `/api/events/${event.id}/rsvp`, { status: 'going' }, member.token)).status, 200);
    await a.next('event:rsvp', () => true, 3000, markA);
    await settle();
    assert.deepEqual(calendarEvents(b, afterLeave), [], 'left');
  });

  for (const how of ['kicked', 'leaves'] as const) {
    it(`a member who ${how === 'kicked' ? 'is removed' : 'leaves'} stops hearing at once and loses their availability`, async () => {
      const { owner, member, quiet, channel, a, b } = await calendar();
      // A second connection of the member, in the calendar too.
      const b2 = await connect(member);
      ok(await b2.request('event:join', { channelId: channel.id }));
      for (const [who, dayOfWeek] of [[member, 0], [member, 3], [quiet, 3]] as const) {
        assert.equal((await api(svc, 'PUT', '/api/availability', { channelId: channel.id, dayOfWeek, blocks: [{ startMin: 600, endMin: 660 }] }, who.token)).status, 204);
      }
      await settle();
      const markA = a.mark();
      const markB = [b.mark(), b2.mark()];
      const res = how === 'kicked'
        ? await api(svc, 'DELETE', `/api/channels/${channel.id}/members/${member.id}`, undefined, owner.token)
        : await api(svc, 'POST', `/api/channels/${channel.id}/leave`, undefined, member.token);
      assert.equal(res.status, 204);
      await a.next('availability:updated', () => a.received('availability:updated', markA).length >= 2, 3000, markA);
      assert.deepEqual(a.received('availability:updated', markA), [0, 3].map((dayOfWeek) => ({ channelId: channel.id, userId: member.id, dayOfWeek, blocks: [] })));
      assert.deepEqual(blockRows(channel.id).map((r: Payload) => [r.user_id, r.day_of_week]), [[quiet.id, 3]]);

      await createEvent(owner, newEvent(channel.id));
      await a.next('event:created', () => true, 3000, markA);
      await settle();
      for (const [i, c] of [b, b2].entries()) assert.deepEqual(calendarEvents(c, markB[i]!), [], `connection ${i + 1} hears nothing more`);
      assert.deepEqual(await b.request('event:join', { channelId: channel.id }), { error: 'No sos miembro de este canal' });
    });
  }

  it('counts calendar joins and leaves against the user budget', async () => {
    const { channel, owner } = await calendar();
    const c = await connect(owner);
    const started = performance.now();
    const answers = await Promise.all(Array.from({ length: 40 }, () => c.request('event:join', { channelId: channel.id })));
    const passed = answers.filter((x) => x.error === undefined).length;
    const bound = EVENT_BUDGETS['event:join'].burst + Math.ceil(((performance.now() - started) / 1000) * EVENT_BUDGETS['event:join'].perSecond);
    assert.ok(passed >= 1 && passed <= bound, `${passed} passed`);
    assert.ok(answers.filter((x) => x.error !== undefined).every((x) => x.error === RATE_LIMITED));
    const leaves = await Promise.all(Array.from({ length: 40 }, () => c.request('event:leave', { channelId: channel.id })));
    assert.ok(leaves.some((x) => x.error === RATE_LIMITED), 'leaves are budgeted too');
  });
});
