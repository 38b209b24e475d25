import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, it } from 'node:test';
import Database from 'better-sqlite3';
import { MIGRATIONS, migrate, openDatabase } from '../src/db.js';
import { FLEET_FULL, FLEET_MAX_SHIPS, POSITION_INVALID, POSITION_PAIR, SHIP_ID_INVALID, VIEW_MODE_INVALID } from '../src/domain/fleet.js';
import { createStores } from '../src/store/stores.js';
import {
  api, createChannel, createRoom, joinChannel, register, serviceForTests, settle, type Client, type Payload, type TestUser,
} from './helpers.js';

const { svc, connect } = serviceForTests();

const SHIP_KEYS = ['channel_id', 'id', 'pos_x', 'pos_y', 'room_id', 'ship_id', 'view_mode'];

/** A channel with its owner, a plain member and an admin, a root room with a crew station, and all three connected. */
async function fleetChannel() {
  const owner = await register(svc);
  const member = await register(svc);
  const admin = await register(svc);
  const channel = await createChannel(svc, owner, 'Flota');
  await joinChannel(svc, member, channel.invite_code);
  await joinChannel(svc, admin, channel.invite_code);
  assert.equal((await api(svc, 'PATCH', `/api/channels/${channel.id}/members/${admin.id}`, { role: 'admin' }, owner.token)).status, 204);
  const root = (await createRoom(svc, owner, channel.id, 'Polaris')).id;
  const station = (await createRoom(svc, owner, channel.id, 'Torreta', root)).id;
  return {
    owner, member, admin, channel, root, station,
    a: await connect(owner), b: await connect(member),
  };
}

const path = (channelId: string, id?: string) => `/api/fleet/${channelId}${id ? `/${id}` : ''}`;
const ships = async (channelId: string, user: TestUser) => (await api(svc, 'GET', path(channelId), undefined, user.token)).body;
const shipRows = (channelId: string) => svc.db.prepare('SELECT * FROM fleet_ships WHERE channel_id = ? ORDER BY rowid').all(channelId);

async function addShip(channelId: string, user: TestUser, body: object = { shipId: 'polaris', viewMode: 'top', posX: 100, posY: 120 }) {
  const res = await api(svc, 'POST', path(channelId), body, user.token);
  assert.equal(res.status, 201, JSON.stringify(res.body));
  return res.body;
}

/** Sends a body as raw JSON text, for numbers that JSON.stringify cannot write (1e999). */
async function rawPost(url: string, text: string, token: string, method = 'POST') {
  const res = await fetch(svc.url + url, { method, headers: { 'content-type': 'application/json', authorization: `Bearer ${token}` }, body: text });
  return { status: res.status, body: await res.json() as Payload };
}

describe('fleet board', () => {
  it('lists, adds, moves, binds and removes ships, with every member told', async () => {
    const { owner, member, channel, root, a, b } = await fleetChannel();
    assert.deepEqual(await ships(channel.id, member), []);

    const markB = b.mark();
    const added = await addShip(channel.id, owner, { shipId: 'idris-m', viewMode: 'side', posX: 60.5, posY: 260 });
    assert.deepEqual(Object.keys(added).sort(), SHIP_KEYS);
    assert.deepEqual({ ...added, id: undefined }, {
      id: undefined, channel_id: channel.id, ship_id: 'idris-m', view_mode: 'side', pos_x: 60.5, pos_y: 260, room_id: null,
    });
    assert.deepEqual(await b.next('fleet:ship-added', () => true, 3000, markB), { ship: added });
    await a.next('fleet:ship-added', (p) => p.ship.id === added.id);

    // A second ship with the defaults: the top view at the board's corner.
    const plain = await addShip(channel.id, owner, { shipId: 'paladin' });
    assert.deepEqual([plain.view_mode, plain.pos_x, plain.pos_y, plain.room_id], ['top', 0, 0, null]);
    assert.deepEqual((await ships(channel.id, member)).map((s: Payload) => s.id), [added.id, plain.id], 'in the order added');

    const changes: [object, Partial<Payload>][] = [
      [{ posX: 0, posY: 10_000 }, { pos_x: 0, pos_y: 10_000 }],
      [{ viewMode: 'top' }, { view_mode: 'top' }],
      [{ roomId: root }, { room_id: root }],
      [{ roomId: null, viewMode: 'side' }, { room_id: null, view_mode: 'side' }],
    ];
    for (const [body, want] of changes) {
      const since = b.mark();
      const res = await api(svc, 'PATCH', path(channel.id, added.id), body, owner.token);
      assert.equal(res.status, 200, JSON.stringify(body));
      for (const [k, v] of Object.entries(want)) assert.equal(res.body[k], v, `${JSON.stringify(body)} ${k}`);
      assert.deepEqual(await b.next('fleet:ship-updated', () => true, 3000, since), { ship: res.body });
    }
    assert.deepEqual((await ships(channel.id, member))[0], { ...added, pos_x: 0, pos_y: 10_000, view_mode: 'side' });

    const since = b.mark();
    assert.equal((await api(svc, 'DELETE', path(channel.id, added.id), undefined, owner.token)).status, 204);
    assert.deepEqual(await b.next('fleet:ship-removed', () => true, 3000, since), { id: added.id });
    assert.deepEqual((await ships(channel.id, member)).map((s: Payload) => s.id), [plain.id]);
    assert.equal((await api(svc, 'DELETE', path(channel.id, added.id), undefined, owner.token)).status, 404, 'gone once');
  });

  it('lets the owner, admins and manage_rooms roles change the fleet; members only look', async () => {
    const { owner, member, admin, channel } = await fleetChannel();
    const roomManager = await register(svc);
    await joinChannel(svc, roomManager, channel.invite_code);
    const role = await api(svc, 'POST', `/api/channels/${channel.id}/roles`, { name: 'Hangar', permissions: ['manage_rooms'] }, owner.token);
    assert.equal(role.status, 201);
    assert.equal((await api(svc, 'PUT', `/api/channels/${channel.id}/members/${roomManager.id}/roles`, { roleIds: [role.body.id] }, owner.token)).status, 204);

    for (const who of [owner, admin, roomManager]) {
      const ship = await addShip(channel.id, who, { shipId: 'corsair', viewMode: 'top', posX: 1, posY: 2 });
      assert.equal((await api(svc, 'PATCH', path(channel.id, ship.id), { posX: 3, posY: 4 }, who.token)).status, 200, who.username);
      assert.equal((await api(svc, 'DELETE', path(channel.id, ship.id), undefined, who.token)).status, 204, who.username);
    }

    const kept = await addShip(channel.id, owner);
    const before = shipRows(channel.id);
    const refused: [string, string, string, object | undefined][] = [
      ['create', 'POST', path(channel.id), { shipId: 'polaris', viewMode: 'top', posX: 1, posY: 1 }],
      ['move', 'PATCH', path(channel.id, kept.id), { posX: 5, posY: 5 }],
      ['remove', 'DELETE', path(channel.id, kept.id), undefined],
    ];
    for (const [label, method, url, body] of refused) {
      const res = await api(svc, method, url, body, member.token);
      assert.equal(res.status, 403, label);
      assert.equal(res.body.error, 'No tenés permiso para hacer esto', label);
    }
    assert.deepEqual(shipRows(channel.id), before, 'nothing changed');
  });

  it('refuses bad ships and changes with a Spanish error, storing nothing', async () => {
    const { owner, member, channel, station, b } = await fleetChannel();
    const outsider = await register(svc);
    const other = await createChannel(svc, owner, 'Otra flota');
    const foreignRoot = (await createRoom(svc, owner, other.id, 'Ajena')).id;
    const foreignShip = await addShip(other.id, owner);
    const ship = await addShip(channel.id, owner, { shipId: 'polaris', viewMode: 'top', posX: 10, posY: 20 });
    await settle();
    const before = shipRows(channel.id);
    const since = b.mark();

    const good = { shipId: 'polaris', viewMode: 'top', posX: 1, posY: 1 };
    const creates: [string, object | string, number, string?][] = [
      ['no model', { viewMode: 'top', posX: 1, posY: 1 }, 400],
      ['empty model', { ...good, shipId: '' }, 400, SHIP_ID_INVALID],
      ['upper-case model', { ...good, shipId: 'Polaris' }, 400, SHIP_ID_INVALID],
      ['65-character model', { ...good, shipId: 'a'.repeat(65) }, 400, SHIP_ID_INVALID],
      ['model with a space', { ...good, shipId: 'idris m' }, 400, SHIP_ID_INVALID],
      ['unknown view', { ...good, viewMode: 'front' }, 400, VIEW_MODE_INVALID],
      ['posX without posY', { shipId: 'polaris', posX: 5 }, 400, POSITION_PAIR],
      ['posY without posX', { shipId: 'polaris', posY: 5 }, 400, POSITION_PAIR],
      ['NaN (sent as null)', { ...good, posX: Number.NaN }, 400],
      ['negative', { ...good, posY: -1 }, 400, POSITION_INVALID],
      ['past the board', { ...good, posX: 10_000.5 }, 400, POSITION_INVALID],
      ['huge', { ...good, posX: 1e300 }, 400, POSITION_INVALID],
      // JSON text can hold a number too large for a double: it reads as Infinity.
      ['infinite', '{"shipId":"polaris","posX":1e999,"posY":1}', 400],
      ['text position', { ...good, posX: '5' }, 400],
      ['crew station as the ship', { ...good, roomId: station }, 400, 'Una nave solo puede asignarse a una sala raíz'],
      ['room of another channel', { ...good, roomId: foreignRoot }, 400, 'Esa sala no existe en este canal'],
      ['unknown room', { ...good, roomId: 'no-such-room' }, 400, 'Esa sala no existe en este canal'],
    ];
    for (const [label, body, status, error] of creates) {
      const res = typeof body === 'string' ? await rawPost(path(channel.id), body, owner.token) : await api(svc, 'POST', path(channel.id), body, owner.token);
      assert.equal(res.status, status, label);
      assert.equal(typeof res.body.error, 'string', label);
      if (error) assert.equal(res.body.error, error, label);
    }

    const patches: [string, string, object | string, number, string?][] = [
      ['empty change', ship.id, {}, 400],
      ['posX alone', ship.id, { posX: 5 }, 400, POSITION_PAIR],
      ['negative', ship.id, { posX: -0.5, posY: 3 }, 400, POSITION_INVALID],
      ['infinite', ship.id, '{"posX":1,"posY":-1e999}', 400],
      ['unknown view', ship.id, { viewMode: 'iso' }, 400, VIEW_MODE_INVALID],
      ['crew station', ship.id, { roomId: station }, 400, 'Una nave solo puede asignarse a una sala raíz'],
      ['room of another channel', ship.id, { roomId: foreignRoot }, 400, 'Esa sala no existe en este canal'],
      // A good change with a bad one: neither is applied.
      ['good view, bad room', ship.id, { viewMode: 'side', roomId: station }, 400],
      ['unknown ship', 'no-such-ship', { viewMode: 'side' }, 404, 'Nave no encontrada'],
      ['ship of another channel', foreignShip.id, { viewMode: 'side' }, 404, 'Nave no encontrada'],
    ];
    for (const [label, id, body, status, error] of patches) {
      const res = typeof body === 'string'
        ? await rawPost(path(channel.id, id), body, owner.token, 'PATCH')
        : await api(svc, 'PATCH', path(channel.id, id), body, owner.token);
      assert.equal(res.status, status, label);
      if (error) assert.equal(res.body.error, error, label);
    }
    assert.equal((await api(svc, 'DELETE', path(channel.id, foreignShip.id), undefined, owner.token)).status, 404, 'removal through another channel');

    const access: [string, string, string, TestUser, object | undefined, number, string][] = [
      ['outsider lists', 'GET', path(channel.id), outsider, undefined, 403, 'No sos miembro de este canal'],
      ['outsider adds', 'POST', path(channel.id), outsider, good, 403, 'No sos miembro de este canal'],
      ['outsider moves', 'PATCH', path(channel.id, ship.id), outsider, { posX: 1, posY: 1 }, 403, 'No sos miembro de este canal'],
      ['unknown channel', 'GET', path('no-such-channel'), member, undefined, 404, 'Canal no encontrado'],
    ];
    for (const [label, method, url, who, body, status, error] of access) {
      const res = await api(svc, method, url, body, who.token);
      assert.deepEqual([res.status, res.body.error], [status, error], label);
    }

    assert.deepEqual(shipRows(channel.id), before, 'nothing stored or changed');
    assert.equal(shipRows(other.id).length, 1);
    await settle();
    assert.deepEqual(b.events.slice(since).filter((e) => e.event.startsWith('fleet:')), [], 'nothing announced');
  });

  it('holds at most 100 ships a channel, also when they are asked for all at once', async () => {
    const { owner, channel } = await fleetChannel();
    const answers = await Promise.all(Array.from({ length: FLEET_MAX_SHIPS + 10 }, (_, i) =>
      api(svc, 'POST', path(channel.id), { shipId: 'polaris', viewMode: 'top', posX: i, posY: i }, owner.token)));
    assert.equal(answers.filter((r) => r.status === 201).length, FLEET_MAX_SHIPS);
    const full = answers.filter((r) => r.status !== 201);
    assert.equal(full.length, 10);
    for (const r of full) assert.deepEqual([r.status, r.body.error], [409, FLEET_FULL]);
    assert.equal(shipRows(channel.id).length, FLEET_MAX_SHIPS);

    const first = answers.find((r) => r.status === 201)!.body;
    assert.equal((await api(svc, 'DELETE', path(channel.id, first.id), undefined, owner.token)).status, 204);
    await addShip(channel.id, owner);
    assert.equal((await api(svc, 'POST', path(channel.id), { shipId: 'polaris' }, owner.token)).status, 409);
  });

  it('tells only the channel members, following who joins and who is removed', async () => {
    const { owner, channel, b } = await fleetChannel();
    const elsewhere = await register(svc);
    await createChannel(svc, elsewhere, 'Otra');
    const late = await register(svc);
    const c = await connect(elsewhere);
    const d = await connect(late);
    const markC = c.mark();
    const markD = d.mark();

    const first = await addShip(channel.id, owner);
    await b.next('fleet:ship-added', (p) => p.ship.id === first.id);

    // Joins while connected: the next change reaches them without reconnecting.
    await joinChannel(svc, late, channel.invite_code);
    const second = await addShip(channel.id, owner);
    await d.next('fleet:ship-added', (p) => p.ship.id === second.id);
    assert.deepEqual(d.received('fleet:ship-added', markD).map((p) => p.ship.id), [second.id], 'not the one before joining');

    assert.equal((await api(svc, 'DELETE', `/api/channels/${channel.id}/members/${late.id}`, undefined, owner.token)).status, 204);
    const markKicked = d.mark();
    const markB = b.mark();
    assert.equal((await api(svc, 'PATCH', path(channel.id, second.id), { posX: 7, posY: 7 }, owner.token)).status, 200);
    assert.equal((await api(svc, 'DELETE', path(channel.id, first.id), undefined, owner.token)).status, 204);
    await b.next('fleet:ship-removed', (p) => p.id === first.id, 3000, markB);
    await settle();
    const fleetEvents = (cl: Client, since: number) => cl.events.slice(since).filter((e) => e.event.startsWith('fleet:'));
    assert.deepEqual(fleetEvents(d, markKicked), [], 'a removed member hears nothing more');
    assert.deepEqual(fleetEvents(c, markC), [], 'a member of another channel hears nothing');
  });

  it('unbinds the ships of a deleted room and its stations, telling the members; a deleted channel takes its fleet', async () => {
    const { owner, channel, root, b } = await fleetChannel();
    const otherRoot = (await createRoom(svc, owner, channel.id, 'Idris')).id;
    const inRoot = [await addShip(channel.id, owner), await addShip(channel.id, owner)];
    const inOther = await addShip(channel.id, owner);
    for (const s of inRoot) assert.equal((await api(svc, 'PATCH', path(channel.id, s.id), { roomId: root }, owner.token)).status, 200);
    assert.equal((await api(svc, 'PATCH', path(channel.id, inOther.id), { roomId: otherRoot }, owner.token)).status, 200);
    await settle();

    const since = b.mark();
    assert.equal((await api(svc, 'DELETE', `/api/channels/${channel.id}/rooms/${root}`, undefined, owner.token)).status, 204);
    await b.next('fleet:ship-updated', () => b.received('fleet:ship-updated', since).length >= 2, 3000, since);
    await settle();
    const updates = b.received('fleet:ship-updated', since);
    assert.deepEqual(updates.map((p) => p.ship.id).sort(), inRoot.map((s) => s.id).sort(), 'one per unbound ship, none for others');
    for (const p of updates) assert.equal(p.ship.room_id, null);
    const listed = await ships(channel.id, owner);
    assert.deepEqual(listed.map((s: Payload) => s.room_id), [null, null, otherRoot]);

    assert.equal((await api(svc, 'DELETE', `/api/channels/${channel.id}`, undefined, owner.token)).status, 204);
    assert.equal(shipRows(channel.id).length, 0);
  });
});

describe('fleet storage of an existing database', () => {
  it('upgrades a database made before the fleet and calendar, keeping its rooms and members', () => {
    const step = MIGRATIONS.findIndex((m) => m.includes('fleet_ships'));
    assert.ok(step > 0);
    const dir = mkdtempSync(join(tmpdir(), 'zefra-fleet-upgrade-'));
    try {
      const old = new Database(join(dir, 'service.sqlite3'));
      old.pragma('foreign_keys = ON');
      migrate(old, MIGRATIONS.slice(0, step));
      old.exec(`
        INSERT INTO users (id, username, created_at) VALUES ('u1', 'veterana', 0), ('u2', 'cadete', 0);
        INSERT INTO channels (id, name, invite_code, owner_id, created_at) VALUES ('c1', 'Vieja', 'ABC', 'u1', 0);
        INSERT INTO channel_members (channel_id, user_id, role, joined_seq) VALUES ('c1', 'u1', 'owner', 1), ('c1', 'u2', 'member', 2);
        INSERT INTO rooms (id, channel_id, name, seq) VALUES ('r1', 'c1', 'Puente', 3);
      `);
      old.close();

      const db = openDatabase(dir);
      assert.equal(db.pragma('user_version', { simple: true }), MIGRATIONS.length);
      const stores = createStores(db);
      const ship = stores.fleet.create('c1', { shipId: 'polaris', viewMode: 'top', x: 1, y: 2, roomId: 'r1' }, FLEET_MAX_SHIPS)!;
      const event = stores.events.create('c1', 'u1', { title: 'Op', description: null, startsAt: 0, durationMin: 60, roomId: 'r1', color: 'sky' });
      stores.events.setRsvp(event.id, 'u2', 'going');
      stores.availability.setDay('c1', 'u2', 2, [{ startMin: 0, endMin: 30 }]);
      assert.throws(() => stores.availability.setDay('c1', 'nobody', 2, [{ startMin: 0, endMin: 30 }]), /FOREIGN KEY/, 'blocks belong to members');

      // Deleting the room without letting go first still leaves nothing pointing at it.
      stores.rooms.delete('r1');
      assert.equal(stores.fleet.byId(ship.id)!.room_id, null);
      assert.equal(stores.events.byId(event.id)!.room_id, null);
      stores.members.remove('c1', 'u2');
      assert.deepEqual(stores.availability.inChannel('c1'), []);
      stores.events.delete(event.id);
      assert.deepEqual(stores.events.rsvpsOf(event.id), [], 'answers go with their event');
      db.close();
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });
});
