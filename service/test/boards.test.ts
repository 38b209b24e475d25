import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, describe, it } from 'node:test';
import Database from 'better-sqlite3';
import { migrate, MIGRATIONS } from '../src/db.js';
import {
  COLOR_INVALID, LINE_WIDTH_INVALID, NOTES_MAX, NOTES_TOO_LONG, POINT_INVALID, SEGMENT_INVALID,
} from '../src/domain/boards.js';
import { NOT_IN_NOTES, NOT_ON_WHITEBOARD } from '../src/realtime/board-handlers.js';
import { EVENT_BUDGETS } from '../src/realtime/event-budget.js';
import type { Service } from '../src/service.js';
import {
  api, connectClient, createChannel, joinChannel, register, serviceForTests, settle, startTestService,
  type Client, type Payload, type TestUser,
} from './helpers.js';

const HISTORY_CAP = 40;
const { svc, connect } = serviceForTests({ ZEFRA_WHITEBOARD_HISTORY: String(HISTORY_CAP) });

const seg = (x: number, over: object = {}) => ({ from: { x, y: 10 }, to: { x: x + 5, y: 20 }, color: '#f4f4f5', lineWidth: 5, ...over });
const ok = (ack: Payload, label = '') => assert.deepEqual(ack, { ok: true }, label);

/** A channel with an owner and two members, each connected; nobody has opened anything yet. */
async function squad() {
  const owner = await register(svc);
  const member = await register(svc);
  const third = await register(svc);
  const channel = await createChannel(svc, owner, 'Pizarra');
  await joinChannel(svc, member, channel.invite_code);
  await joinChannel(svc, third, channel.invite_code);
  return { owner, member, third, channel, a: await connect(owner), b: await connect(member), c: await connect(third) };
}

/** Joins a board scope and answers its first state ("whiteboard:init" or "notes:init"). */
async function open(client: Client, scope: 'whiteboard' | 'notes', channelId: string): Promise<Payload> {
  const mark = client.mark();
  ok(await client.request(`${scope}:join`, { channelId }), `${scope}:join`);
  return client.next(`${scope}:init`, () => true, 3000, mark);
}

describe('whiteboard', () => {
  it('relays segments, cursors and clears to the others in the scope, never back to the sender', async () => {
    const { owner, member, channel, a, b, c } = await squad();
    for (const client of [a, b, c]) assert.deepEqual(await open(client, 'whiteboard', channel.id), { history: [], cursors: [] });
    const channelId = channel.id;

    let marks = [a.mark(), b.mark(), c.mark()];
    ok(await a.request('whiteboard:draw', { channelId, segment: seg(100, { extra: 'dropped' }) }));
    for (const [client, mark] of [[b, marks[1]], [c, marks[2]]] as const) {
      assert.deepEqual(await client.next('whiteboard:draw', () => true, 3000, mark), { segment: seg(100) }, 'exactly the checked fields');
    }

    // Who moves comes from the connection, whatever the payload claims.
    ok(await a.request('whiteboard:cursor', { channelId, x: 250.5, y: 300, userId: member.id, username: member.username }));
    const cursor = { userId: owner.id, username: owner.username, x: 250.5, y: 300 };
    assert.deepEqual(await b.next('whiteboard:cursor', () => true, 3000, marks[1]), cursor);
    assert.deepEqual(await c.next('whiteboard:cursor', () => true, 3000, marks[2]), cursor);

    ok(await b.request('whiteboard:clear', { channelId }));
    await a.next('whiteboard:clear', () => true, 3000, marks[0]);
    await c.next('whiteboard:clear', () => true, 3000, marks[2]);
    await settle();
    for (const event of ['whiteboard:draw', 'whiteboard:cursor']) assert.deepEqual(a.received(event, marks[0]), [], `${event} not echoed`);
    assert.deepEqual(b.received('whiteboard:clear', marks[1]), [], 'clear not echoed');

    // A late joiner gets the history drawn since the clear, in order, and the others' cursors.
    marks = [a.mark(), b.mark(), c.mark()];
    for (const x of [1, 2, 3]) ok(await (x === 2 ? b : a).request('whiteboard:draw', { channelId, segment: seg(x) }));
    const late = await connect(member);
    const init = await open(late, 'whiteboard', channelId);
    assert.deepEqual(init.history, [seg(1), seg(2), seg(3)]);
    assert.deepEqual(init.cursors, [cursor]);
    assert.deepEqual(c.received('whiteboard:draw', marks[2]).map((p: Payload) => p.segment.from.x), [1, 2, 3], 'arrival order');
  });

  it('refuses segments and positions out of bounds or of the wrong kind, relaying and keeping nothing', async () => {
    const { channel, a, b } = await squad();
    const channelId = channel.id;
    await open(a, 'whiteboard', channelId);
    await open(b, 'whiteboard', channelId);
    const refused: [string, unknown, string][] = [
      ['x beyond the margin', seg(4101), POINT_INVALID],
      ['y below the margin', seg(10, { to: { x: 10, y: -101 } }), POINT_INVALID],
      ['NaN (sent as null)', seg(10, { from: { x: Number.NaN, y: 1 } }), POINT_INVALID],
      ['Infinity (sent as null)', seg(10, { to: { x: 1, y: Number.POSITIVE_INFINITY } }), POINT_INVALID],
      ['a coordinate as text', seg(10, { from: { x: '12', y: 1 } }), POINT_INVALID],
      ['no end point', { from: { x: 1, y: 1 }, color: '#fff', lineWidth: 5 }, POINT_INVALID],
      ['a colour of 33 characters', seg(10, { color: `#${'a'.repeat(32)}` }), COLOR_INVALID],
      ['a colour that reaches elsewhere', seg(10, { color: 'url(https://x.example/a)' }), COLOR_INVALID],
      ['a colour with a semicolon', seg(10, { color: 'red;background:blue' }), COLOR_INVALID],
      ['no colour', seg(10, { color: 7 }), COLOR_INVALID],
      ['width 0', seg(10, { lineWidth: 0 }), LINE_WIDTH_INVALID],
      ['width 71', seg(10, { lineWidth: 71 }), LINE_WIDTH_INVALID],
      ['width NaN', seg(10, { lineWidth: Number.NaN }), LINE_WIDTH_INVALID],
      ['width as text', seg(10, { lineWidth: '5' }), LINE_WIDTH_INVALID],
      ['a segment that is a list', [seg(10)], SEGMENT_INVALID],
    ];
    const mark = b.mark();
    for (const [label, segment, error] of refused) {
      assert.deepEqual(await a.request('whiteboard:draw', { channelId, segment }), { error }, label);
    }
    assert.deepEqual(await a.request('whiteboard:draw', { channelId, segment: 'raya' }), { error: SEGMENT_INVALID });
    assert.deepEqual(await a.request('whiteboard:draw', { channelId }), { error: 'invalid_payload' });
    for (const [label, x, y] of [['x too far', 4101, 0], ['y too far', 0, 2901], ['NaN', Number.NaN, 0], ['text', '1', 0]] as const) {
      assert.deepEqual(await a.request('whiteboard:cursor', { channelId, x, y }), { error: POINT_INVALID }, label);
    }
    const accepted = [
      seg(-100, { lineWidth: 1 }),
      seg(4095, { lineWidth: 70, to: { x: 4100, y: 2900 } }),
      seg(10, { color: 'rgba(239, 68, 68, 0.5)' }),
      seg(10, { color: 'hsl(200 50% 40%)' }),
      seg(10, { color: 'rebeccapurple', lineWidth: 2.5 }),
      seg(10, { color: '#09090B' }),
    ];
    for (const segment of accepted) ok(await a.request('whiteboard:draw', { channelId, segment }), JSON.stringify(segment));
    await settle();
    assert.deepEqual(b.received('whiteboard:draw', mark).map((p: Payload) => p.segment), accepted);
    assert.deepEqual(b.received('whiteboard:cursor', mark), []);
    assert.deepEqual((await open(b, 'whiteboard', channelId)).history, accepted);
  });

  it('keeps the newest segments up to the cap, dropping the oldest', async () => {
    const { channel, a } = await squad();
    await open(a, 'whiteboard', channel.id);
    const drawn = Array.from({ length: HISTORY_CAP + 15 }, (_, i) => seg(i));
    for (const segment of drawn) a.send('whiteboard:draw', { channelId: channel.id, segment });
    ok(await a.request('whiteboard:draw', { channelId: channel.id, segment: seg(999) }));
    const { history } = await open(a, 'whiteboard', channel.id);
    assert.equal(history.length, HISTORY_CAP);
    assert.deepEqual(history, [...drawn, seg(999)].slice(-HISTORY_CAP));
  });

  it('limits the segments of one connection, not the user\'s others', async () => {
    const { owner, channel, a, b } = await squad();
    const second = await connect(owner);
    for (const client of [a, b, second]) await open(client, 'whiteboard', channel.id);
    const { burst } = EVENT_BUDGETS['whiteboard:draw'];
    const started = performance.now();
    const answers = await Promise.all(Array.from({ length: burst + 200 }, (_, i) => a.request('whiteboard:draw', { channelId: channel.id, segment: seg(i % 4000) })));
    const passed = answers.filter((x) => x.ok).length;
    const bound = burst + Math.ceil(((performance.now() - started) / 1000) * EVENT_BUDGETS['whiteboard:draw'].perSecond);
    assert.ok(passed >= burst - 1 && passed <= bound, `${passed} passed, bound ${bound}`);
    assert.ok(answers.some((x) => x.error === 'rate_limited'), 'some refused');
    ok(await second.request('whiteboard:draw', { channelId: channel.id, segment: seg(1) }), 'the same user on another connection');
  });

  it('sends the last cursor position of a burst, however many were held back', async () => {
    const { channel, a, b } = await squad();
    await open(a, 'whiteboard', channel.id);
    await open(b, 'whiteboard', channel.id);
    const mark = b.mark();
    for (let i = 1; i <= 30; i++) a.send('whiteboard:cursor', { channelId: channel.id, x: i, y: i });
    const last = await b.next('whiteboard:cursor', (p) => p.x === 30, 3000, mark);
    assert.equal(last.y, 30);
    assert.ok(b.received('whiteboard:cursor', mark).length < 30, 'a burst is thinned');
  });

  it('takes a cursor away when its connection leaves the board or goes, once the user has none left', async () => {
    const { owner, member, channel, a } = await squad();
    const channelId = channel.id;
    await open(a, 'whiteboard', channelId);
    const leaves: [string, (c: Client) => Promise<void> | void][] = [
      ['whiteboard:leave', async (c) => ok(await c.request('whiteboard:leave', { channelId }))],
      ['a disconnection', (c) => c.close()],
    ];
    for (const [label, leave] of leaves) {
      const [first, second] = [await connect(member), await connect(member)];
      for (const [i, mover] of [first, second].entries()) {
        await open(mover, 'whiteboard', channelId);
        const mark = a.mark();
        ok(await mover.request('whiteboard:cursor', { channelId, x: 5 + i, y: 5 }), label);
        await a.next('whiteboard:cursor', (p) => p.userId === member.id, 3000, mark);
      }
      let mark = a.mark();
      await leave(first);
      await settle();
      assert.deepEqual(a.received('whiteboard:cursor-leave', mark), [], `${label}: the user's other connection still points`);
      mark = a.mark();
      await leave(second);
      assert.deepEqual(await a.next('whiteboard:cursor-leave', () => true, 3000, mark), { userId: member.id }, label);
    }
    const again = await connect(owner);
    assert.deepEqual((await open(again, 'whiteboard', channelId)).cursors, [], 'no cursor left behind');
  });
});

describe('channel notes', () => {
  it('relays the text to the others, not the sender, and a late joiner starts from it', async () => {
    const { member, channel, a, b, c } = await squad();
    for (const client of [a, b, c]) assert.deepEqual(await open(client, 'notes', channel.id), { content: '' });
    const marks = [a.mark(), b.mark(), c.mark()];
    const text = '  Objetivo: Daymar\n\tpuntos de encuentro 🚀  ';
    ok(await a.request('notes:update', { channelId: channel.id, content: text }));
    assert.deepEqual(await b.next('notes:update', () => true, 3000, marks[1]), { content: text }, 'kept exactly as typed');
    assert.deepEqual(await c.next('notes:update', () => true, 3000, marks[2]), { content: text });
    await settle();
    assert.deepEqual(a.received('notes:update', marks[0]), [], 'no echo: it would overwrite what the sender is still typing');
    assert.deepEqual(await open(await connect(member), 'notes', channel.id), { content: text });
  });

  it('keeps the last text of a burst, even when the window closes right after it', async () => {
    const { channel, a, b } = await squad();
    await open(a, 'notes', channel.id);
    await open(b, 'notes', channel.id);
    const mark = b.mark();
    const burst = EVENT_BUDGETS['notes:update'].burst + 6;
    for (let i = 1; i <= burst; i++) a.send('notes:update', { channelId: channel.id, content: `borrador ${i}` });
    ok(await a.request('notes:leave', { channelId: channel.id }));
    a.close();
    const last = `borrador ${burst}`;
    assert.deepEqual(await b.next('notes:update', (p) => p.content === last, 5000, mark), { content: last });
    assert.ok(b.received('notes:update', mark).length < burst, 'the burst was thinned');
    assert.deepEqual(await open(b, 'notes', channel.id), { content: last });
  });

  it('takes up to 100,000 characters, counted as the text area counts them', async () => {
    const { channel, a, b } = await squad();
    await open(a, 'notes', channel.id);
    await open(b, 'notes', channel.id);
    const cases: [string, string, Payload][] = [
      ['exactly the limit', 'x'.repeat(NOTES_MAX), { ok: true }],
      ['one more', 'x'.repeat(NOTES_MAX + 1), { error: NOTES_TOO_LONG }],
      ['emoji count twice', '🚀'.repeat(NOTES_MAX / 2 + 1), { error: NOTES_TOO_LONG }],
      ['not text', 42 as unknown as string, { error: 'invalid_payload' }],
    ];
    for (const [label, content, answer] of cases) {
      assert.deepEqual(await a.request('notes:update', { channelId: channel.id, content }), answer, label);
    }
    await settle();
    assert.equal((await open(b, 'notes', channel.id)).content.length, NOTES_MAX, 'the refused texts changed nothing');
  });
});

describe('board scopes', () => {
  it('are for members who joined them; joining again answers the state again', async () => {
    const { owner, channel, a } = await squad();
    const outsider = await register(svc);
    const stranger = await connect(outsider);
    for (const scope of ['whiteboard', 'notes']) {
      assert.deepEqual(await stranger.request(`${scope}:join`, { channelId: channel.id }), { error: 'No sos miembro de este canal' }, scope);
      assert.deepEqual(await stranger.request(`${scope}:join`, { channelId: 'no-such-channel' }), { error: 'Canal no encontrado' }, scope);
    }
    const notJoined: [string, object, string][] = [
      ['whiteboard:draw', { segment: seg(1) }, NOT_ON_WHITEBOARD],
      ['whiteboard:cursor', { x: 1, y: 1 }, NOT_ON_WHITEBOARD],
      ['whiteboard:clear', {}, NOT_ON_WHITEBOARD],
      ['notes:update', { content: 'hola' }, NOT_IN_NOTES],
    ];
    for (const [event, payload, error] of notJoined) {
      for (const [who, client] of [['an outsider', stranger], ['a member who did not join', a]] as const) {
        assert.deepEqual(await client.request(event, { channelId: channel.id, ...payload }), { error }, `${event}: ${who}`);
      }
    }

    ok(await (await open(a, 'whiteboard', channel.id), a).request('whiteboard:draw', { channelId: channel.id, segment: seg(7) }));
    ok(await (await open(a, 'notes', channel.id), a).request('notes:update', { channelId: channel.id, content: 'nota' }));
    // Joining twice, or again from a new connection after a reconnection, answers the state again.
    assert.deepEqual((await open(a, 'whiteboard', channel.id)).history, [seg(7)]);
    assert.deepEqual((await open(a, 'notes', channel.id)).content, 'nota');
    a.close();
    const back = await connect(owner);
    assert.deepEqual((await open(back, 'whiteboard', channel.id)).history, [seg(7)]);
    assert.deepEqual((await open(back, 'notes', channel.id)).content, 'nota');
  });

  it('close at once for a member who is removed or leaves, on every connection of theirs', async () => {
    const ways: [string, (owner: TestUser, channelId: string, user: TestUser) => Promise<number>][] = [
      ['kicked', async (owner, channelId, user) => (await api(svc, 'DELETE', `/api/channels/${channelId}/members/${user.id}`, undefined, owner.token)).status],
      ['left', async (_owner, channelId, user) => (await api(svc, 'POST', `/api/channels/${channelId}/leave`, undefined, user.token)).status],
    ];
    for (const [label, remove] of ways) {
      const { owner, member, channel, a, b } = await squad();
      const other = await connect(member);
      for (const client of [a, b, other]) {
        await open(client, 'whiteboard', channel.id);
        await open(client, 'notes', channel.id);
      }
      ok(await b.request('whiteboard:cursor', { channelId: channel.id, x: 9, y: 9 }));
      await a.next('whiteboard:cursor', (p) => p.userId === member.id);
      const marks = [a.mark(), b.mark(), other.mark()];
      assert.equal(await remove(owner, channel.id, member), 204, label);
      assert.deepEqual(await a.next('whiteboard:cursor-leave', () => true, 3000, marks[0]), { userId: member.id }, label);
      ok(await a.request('whiteboard:draw', { channelId: channel.id, segment: seg(3) }));
      ok(await a.request('whiteboard:clear', { channelId: channel.id }));
      ok(await a.request('whiteboard:cursor', { channelId: channel.id, x: 1, y: 1 }));
      ok(await a.request('notes:update', { channelId: channel.id, content: 'sin vos' }));
      await settle();
      for (const [client, mark] of [[b, marks[1]], [other, marks[2]]] as const) {
        for (const event of ['whiteboard:draw', 'whiteboard:clear', 'whiteboard:cursor', 'notes:update']) {
          assert.deepEqual(client.received(event, mark), [], `${label}: ${event}`);
        }
        assert.deepEqual(await client.request('whiteboard:draw', { channelId: channel.id, segment: seg(4) }), { error: NOT_ON_WHITEBOARD }, label);
        assert.deepEqual(await client.request('notes:update', { channelId: channel.id, content: 'vandalismo' }), { error: NOT_IN_NOTES }, label);
        assert.deepEqual(await client.request('whiteboard:join', { channelId: channel.id }), { error: 'No sos miembro de este canal' }, label);
      }
      assert.deepEqual((await open(a, 'notes', channel.id)).content, 'sin vos', label);
    }
  });

  it('drop a removed member\'s text still waiting for its turn', async () => {
    const { owner, member, channel, a, b } = await squad();
    await open(a, 'notes', channel.id);
    await open(b, 'notes', channel.id);
    const { burst, perSecond } = EVENT_BUDGETS['notes:update'];
    const mark = a.mark();
    for (let i = 1; i <= burst + 3; i++) b.send('notes:update', { channelId: channel.id, content: `pintada ${i}` });
    await a.next('notes:update', (p) => p.content === `pintada ${burst}`, 3000, mark);
    assert.equal((await api(svc, 'DELETE', `/api/channels/${channel.id}/members/${member.id}`, undefined, owner.token)).status, 204);
    await settle(3 * Math.ceil(1000 / perSecond));
    assert.ok(!a.received('notes:update', mark).some((p: Payload) => p.content === `pintada ${burst + 3}`), 'the waiting text went nowhere');
    assert.deepEqual(await open(a, 'notes', channel.id), { content: `pintada ${burst}` });
  });

  it('close when the channel is deleted, taking its history and notes along', async () => {
    const { owner, channel, a, b } = await squad();
    await open(b, 'whiteboard', channel.id);
    await open(b, 'notes', channel.id);
    ok(await b.request('whiteboard:draw', { channelId: channel.id, segment: seg(1) }));
    ok(await b.request('notes:update', { channelId: channel.id, content: 'x' }));
    assert.equal((await api(svc, 'DELETE', `/api/channels/${channel.id}`, undefined, owner.token)).status, 204);
    assert.deepEqual(await b.request('whiteboard:draw', { channelId: channel.id, segment: seg(2) }), { error: NOT_ON_WHITEBOARD });
    assert.deepEqual(await a.request('whiteboard:join', { channelId: channel.id }), { error: 'Canal no encontrado' });
    const rows = (svc.db.prepare('SELECT COUNT(*) AS n FROM whiteboard_segments WHERE channel_id = ?').get(channel.id) as { n: number }).n
      + (svc.db.prepare('SELECT COUNT(*) AS n FROM channel_notes WHERE channel_id = ?').get(channel.id) as { n: number }).n;
    assert.equal(rows, 0);
  });
});

describe('boards across a restart', () => {
  const folders: string[] = [];
  const running: Service[] = [];
  after(async () => {
    for (const s of running) await s.close();
    for (const dir of folders) rmSync(dir, { recursive: true, force: true });
  });

  it('keeps the history, segments just drawn included, and the notes', async () => {
    const dataDir = mkdtempSync(join(tmpdir(), 'zefra-boards-test-'));
    folders.push(dataDir);
    // Closed, never stopped, between the two: stopping would remove the data folder.
    const serviceOn = async () => {
      const s = await startTestService({ ZEFRA_DATA_DIR: dataDir });
      running.push(s);
      return s;
    };
    let s = await serviceOn();
    const owner = await register(s);
    const channel = await createChannel(s, owner, 'Persistente');
    let client = await connectClient(s, owner);
    await open(client, 'whiteboard', channel.id);
    await open(client, 'notes', channel.id);
    const drawn = Array.from({ length: 25 }, (_, i) => seg(i * 10, { color: i % 2 ? '#ef4444' : '#3b82f6', lineWidth: 1 + i }));
    for (const segment of drawn) client.send('whiteboard:draw', { channelId: channel.id, segment });
    ok(await client.request('notes:update', { channelId: channel.id, content: 'Reunión 21:00' }));
    // Closing right after the last draw: what waited for its batch is written on the way out.
    client.close();
    await settle(50);
    await s.close();

    s = await serviceOn();
    client = await connectClient(s, owner);
    assert.deepEqual((await open(client, 'whiteboard', channel.id)).history, drawn);
    assert.deepEqual(await open(client, 'notes', channel.id), { content: 'Reunión 21:00' });
    client.close();
  });

  it('upgrades a database from before the boards, keeping its channels', () => {
    const db = new Database(':memory:');
    const boards = MIGRATIONS.findIndex((m) => m.includes('CREATE TABLE whiteboard_segments'));
    assert.ok(boards > 0, 'the boards migration');
    migrate(db, MIGRATIONS.slice(0, boards));
    db.prepare('INSERT INTO users (id, username, created_at) VALUES (?, ?, ?)').run('u1', 'piloto', 1);
    db.prepare('INSERT INTO channels (id, name, invite_code, owner_id, created_at) VALUES (?, ?, ?, ?, ?)').run('c1', 'Vieja', 'ABC', 'u1', 1);
    assert.equal(migrate(db), MIGRATIONS.length);
    db.prepare('INSERT INTO whiteboard_segments (channel_id, from_x, from_y, to_x, to_y, color, line_width) VALUES (?, 1, 2, 3, 4, ?, 5)').run('c1', '#fff');
    db.prepare('INSERT INTO channel_notes (channel_id, content, updated_by, updated_at) VALUES (?, ?, ?, ?)').run('c1', 'hola', 'u1', 1);
    assert.deepEqual(db.prepare('SELECT name FROM channels').all(), [{ name: 'Vieja' }]);
    db.close();
  });
});
