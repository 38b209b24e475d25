import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { EVENT_BUDGETS } from '../src/realtime/event-budget.js';
import { ANNOUNCE_WINDOW_MS } from '../src/realtime/status-broadcast.js';
import { createChannel, createRoom, joinChannel, register, serviceForTests, settle, type Client, type Payload } from './helpers.js';

// Every case floods with a user of its own, so one case's spent budget never shapes another's.
const { svc, connect } = serviceForTests({ ZEFRA_SIGNUPS_PER_HOUR: '1000' });

/** A flooder and a room mate in one room, both following the channel's chat. */
async function pair() {
  const flooderUser = await register(svc);
  const mateUser = await register(svc);
  const channel = await createChannel(svc, flooderUser, 'Flota');
  await joinChannel(svc, mateUser, channel.invite_code);
  const roomId = (await createRoom(svc, flooderUser, channel.id, 'Puente')).id;
  const flooder = await connect(flooderUser);
  const mate = await connect(mateUser);
  for (const c of [mate, flooder]) {
    assert.equal((await c.request('room:join', { roomId })).error, undefined);
    await c.request('chat:join', { channelId: channel.id, roomId: null });
  }
  await settle();
  return { flooder, mate, roomId, channelId: channel.id, flooderId: flooderUser.id, flooderUser };
}

/** What a bucket can have let through since `started`: its burst and its refill meanwhile. */
const bound = (kind: keyof typeof EVENT_BUDGETS, started: number) =>
  EVENT_BUDGETS[kind].burst + Math.ceil(((performance.now() - started) / 1000) * EVENT_BUDGETS[kind].perSecond);

describe('relayed events over a user budget', () => {
  type Ctx = Awaited<ReturnType<typeof pair>>;
  const floods: { name: string; kind: keyof typeof EVENT_BUDGETS; event: string; payload: (c: Ctx, i: number) => unknown; last?: (p: Payload) => boolean }[] = [
    { name: '200 beeps', kind: 'ptt:beep', event: 'ptt:beep', payload: (c) => ({ roomId: c.roomId }) },
    { name: '200 QSLs', kind: 'ptt:qsl', event: 'ptt:qsl', payload: (c) => ({ roomId: c.roomId }) },
    // State events: the last state sent (not speaking, not typing) is what the mate ends with.
    { name: '200 speaking flips', kind: 'user:speaking', event: 'user:speaking', payload: (c, i) => ({ roomId: c.roomId, speaking: i % 2 === 0 }), last: (p) => p.speaking === false },
    { name: '200 typing notices', kind: 'chat:typing', event: 'chat:typing', payload: (c, i) => ({ channelId: c.channelId, roomId: null, typing: i % 2 === 0 }), last: (p) => p.typing === false },
  ];

  for (const f of floods) {
    it(`${f.name} reach the room mate bounded${f.last ? ', ending with the last state' : ''}`, async () => {
      const c = await pair();
      const since = c.mate.mark();
      const started = performance.now();
      for (let i = 0; i < 200; i++) c.flooder.send(f.event, f.payload(c, i));
      // The waiting last state goes out within one refill interval.
      await settle(Math.ceil(1000 / EVENT_BUDGETS[f.kind].perSecond) + 300);
      const got = c.mate.received(f.event, since);
      assert.ok(got.length >= 1, 'the start of the burst passes');
      assert.ok(got.length <= bound(f.kind, started) + (f.last ? 1 : 0), `${got.length} of 200 passed`);
      if (f.last) assert.ok(f.last(got.at(-1)), `ends with ${JSON.stringify(got.at(-1))}`);
    });
  }

  it('a burst within the budget passes untouched, in order', async () => {
    const c = await pair();
    const cases: [keyof typeof EVENT_BUDGETS, string, (i: number) => unknown, (p: Payload) => unknown][] = [
      ['ptt:beep', 'ptt:beep', () => ({ roomId: c.roomId }), (p) => p.userId],
      ['user:speaking', 'user:speaking', (i) => ({ roomId: c.roomId, speaking: i % 2 === 0 }), (p) => p.speaking],
      ['chat:typing', 'chat:typing', (i) => ({ channelId: c.channelId, roomId: null, typing: i % 2 === 0 }), (p) => p.typing],
    ];
    for (const [kind, event, payload, field] of cases) {
      const since = c.mate.mark();
      const n = EVENT_BUDGETS[kind].burst;
      for (let i = 0; i < n; i++) c.flooder.send(event, payload(i));
      await c.mate.next(event, () => c.mate.received(event, since).length === n, 3000, since).catch(() => undefined);
      const got = c.mate.received(event, since);
      assert.equal(got.length, n, kind);
      if (kind !== 'ptt:beep') assert.deepEqual(got.map(field), Array.from({ length: n }, (_, i) => i % 2 === 0), kind);
      else assert.ok(got.every((p) => p.userId === c.flooderId));
    }
  });

  it('refuses room joins past the budget with rate_limited, and the room hears only the joins that passed', async () => {
    const c = await pair();
    const since = c.mate.mark();
    const answers: (string | undefined)[] = [];
    const started = performance.now();
    for (let i = 0; i < 50; i++) {
      await c.flooder.request('room:leave', { roomId: c.roomId });
      answers.push((await c.flooder.request('room:join', { roomId: c.roomId })).error);
    }
    await settle();
    const passed = answers.filter((e) => e === undefined).length;
    assert.ok(passed >= EVENT_BUDGETS['room:join'].burst - 1 && passed <= bound('room:join', started), `${passed} joins passed`);
    assert.deepEqual([...new Set(answers.filter((e) => e !== undefined))], ['rate_limited']);
    // The first leave left the room the pair() join had entered; each passed join adds one join and one leave.
    assert.equal(c.mate.received('sfx:connect', since).length, passed);
    assert.equal(c.mate.received('room:user-joined', since).length, passed);
    assert.ok(c.mate.received('sfx:connect', since).every((p) => p.userId === c.flooderId), 'tones name who joined');
    assert.ok(c.mate.received('sfx:disconnect', since).length <= passed + 1);
  });

  it('refuses whisper requests past the budget with rate_limited; stopping is never refused', async () => {
    const c = await pair();
    const toRoomId = (await createRoom(svc, c.flooderUser, c.channelId, 'Otra')).id;
    const answers: string[] = [];
    for (let i = 0; i < EVENT_BUDGETS['whisper:request'].burst + 5; i++) answers.push((await c.flooder.request('whisper:request', { fromRoomId: c.roomId, toRoomId })).error);
    assert.ok(answers.slice(0, EVENT_BUDGETS['whisper:request'].burst - 2).every((e) => e !== 'rate_limited'));
    assert.equal(answers.at(-1), 'rate_limited');
    const stops = await Promise.all(Array.from({ length: 60 }, () => c.flooder.request('whisper:stop', { fromRoomId: c.roomId, toRoomId })));
    assert.ok(stops.every((a) => a.error !== 'rate_limited'));
  });
});

describe('status and mute announcements', () => {
  const cases: { name: string; flip: (c: Client, roomId: string, i: number) => void; event: string; final: (p: Payload) => boolean }[] = [
    {
      name: '50 status flips',
      flip: (c, _roomId, i) => c.send('user:status', { status: i % 2 === 0 ? 'dnd' : 'afk' }),
      event: 'user:status-changed',
      final: (p) => p.status === 'afk',
    },
    {
      name: '50 voice-state flips',
      flip: (c, roomId, i) => c.send('user:voice-state', { roomId, muted: i % 2 === 0, deafened: false }),
      event: 'user:voice-state',
      final: (p) => p.muted === false,
    },
  ];
  for (const k of cases) {
    it(`${k.name} go out as a few messages ending with the last state`, async () => {
      const c = await pair();
      const since = c.mate.mark();
      const started = performance.now();
      for (let i = 0; i < 50; i++) k.flip(c.flooder, c.roomId, i);
      await settle(ANNOUNCE_WINDOW_MS * 2 + 200);
      const windows = Math.ceil((performance.now() - started) / ANNOUNCE_WINDOW_MS) + 1;
      const got = c.mate.received(k.event, since);
      assert.ok(got.length >= 1 && got.length <= windows, `${got.length} of 50`);
      assert.ok(k.final(got.at(-1)), `ends with ${JSON.stringify(got.at(-1))}`);
      const statuses = c.mate.received('channels:status', since).length;
      assert.ok(statuses <= windows, `${statuses} channels:status`);
      if (k.event === 'user:status-changed') {
        const presence = c.mate.received('presence:update', since);
        assert.ok(presence.length <= windows && presence.at(-1).status === 'afk');
      }
    });
  }

  it('a single change still goes out at once', async () => {
    const c = await pair();
    const since = c.mate.mark();
    c.flooder.send('user:voice-state', { roomId: c.roomId, muted: true, deafened: false });
    const p = await c.mate.next('user:voice-state', () => true, 3000, since);
    assert.equal(p.muted, true);
  });
});
