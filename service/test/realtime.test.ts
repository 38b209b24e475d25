import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { MAX_CONNECTIONS_PER_USER } from '../src/realtime/connection-limit.js';
import { compiledSchemaCount } from '../src/realtime/payload.js';
import {
  api, Client, createChannel, createRoom, joinChannel, register, serviceForTests, settle, type Payload,
} from './helpers.js';

const { svc, connect, adopt } = serviceForTests();

/** A channel with an owner, a plain member and three rooms. */
async function squad() {
  const owner = await register(svc);
  const member = await register(svc);
  const channel = await createChannel(svc, owner, 'Escuadra');
  await joinChannel(svc, member, channel.invite_code);
  const r1 = await createRoom(svc, owner, channel.id, 'Puente');
  const r2 = await createRoom(svc, owner, channel.id, 'Hangar');
  const r3 = await createRoom(svc, owner, channel.id, 'Ingeniería');
  return { owner, member, channel, rooms: [r1.id, r2.id, r3.id] as const };
}

const membersOf = (status: Payload, roomId: string) => (status[roomId]?.members ?? []).map((m: { username: string }) => m.username);

describe('handshake', () => {
  it('refuses missing and invalid tokens and accepts a valid one over websocket and polling', async () => {
    for (const token of [undefined, 'nope', 'a'.repeat(64)]) {
      const c = new Client(svc.url, token);
      await assert.rejects(c.connected(), /unauthorized/, String(token));
      c.close();
    }
    const user = await register(svc);
    const polling = new Client(svc.url, user.token, { transports: ['polling'] });
    adopt(polling);
    await polling.connected();
    assert.ok(Array.isArray(await polling.next('presence:bulk')));
    assert.equal(typeof (await polling.next('channels:status')), 'object');
  });

  it('refuses connections of a user beyond the bound until one of theirs closes', async () => {
    const user = await register(svc);
    const own: Client[] = [];
    for (let i = 0; i < MAX_CONNECTIONS_PER_USER; i++) own.push(await connect(user));
    for (let attempt = 0; attempt < 2; attempt++) {
      const extra = new Client(svc.url, user.token);
      await assert.rejects(extra.connected(), { message: 'too many connections' });
      extra.close();
    }
    await connect(await register(svc));
    own[0]!.close();
    for (let i = 0; i < 100 && svc.hub.occupancy.socketsOf(user.id).length === MAX_CONNECTIONS_PER_USER; i++) await settle(10);
    await connect(user);
    assert.equal(svc.hub.occupancy.socketsOf(user.id).length, MAX_CONNECTIONS_PER_USER);
  });

  it('compiles payload schemas once, not once per connection', async () => {
    const user = await register(svc);
    (await connect(user)).close();
    const before = compiledSchemaCount();
    for (let i = 0; i < 5; i++) (await connect(user)).close();
    assert.equal(compiledSchemaCount(), before);
  });

  it('closes connections whose token is revoked by logout', async () => {
    const user = await register(svc);
    const c = await connect(user);
    const gone = new Promise((resolve) => c.socket.once('disconnect', resolve));
    await api(svc, 'POST', '/api/auth/logout', undefined, user.token);
    await gone;
  });
});

describe('rooms and occupancy', () => {
  it('joins, reports occupants and fans out channels:status to members', async () => {
    const { owner, member, channel, rooms } = await squad();
    const a = await connect(owner);
    const b = await connect(member);
    const initial = await b.next('channels:status');
    assert.deepEqual(Object.keys(initial).sort(), [...rooms].sort(), 'every room of the channel');
    assert.deepEqual(initial[rooms[0]], { channelId: channel.id, members: [] });

    const ackA = await a.request('room:join', { roomId: rooms[0] });
    assert.equal(ackA.error, undefined);
    assert.ok(ackA.rtpCapabilities.codecs.some((c: Payload) => c.mimeType === 'audio/opus' && c.clockRate === 48000 && c.channels === 2));
    assert.deepEqual(ackA.currentOccupants, []);
    assert.deepEqual(ackA.existingProducers, []);
    const statusB = await b.next('channels:status', (s) => membersOf(s, rooms[0]).includes(owner.username));
    assert.deepEqual(statusB[rooms[0]].members, [{ userId: owner.id, username: owner.username, avatarUrl: null, status: 'online', muted: false, deafened: false }]);

    const markA = a.mark();
    const ackB = await b.request('room:join', { roomId: rooms[0] });
    assert.deepEqual(ackB.currentOccupants, [{ userId: owner.id, username: owner.username, avatarUrl: null, status: 'online', muted: false, deafened: false }]);
    assert.deepEqual(await a.next('room:user-joined', () => true, 3000, markA),
      { userId: member.id, username: member.username, avatarUrl: null, status: 'online', muted: false, deafened: false });
    await a.next('sfx:connect', () => true, 3000, markA);
    await a.next('channels:status', (s) => membersOf(s, rooms[0]).length === 2, 3000, markA);

    // One room per socket: joining another room leaves the first.
    const mark2 = a.mark();
    await b.request('room:join', { roomId: rooms[1] });
    assert.deepEqual(await a.next('room:user-left', () => true, 3000, mark2), { userId: member.id });
    await a.next('sfx:disconnect', () => true, 3000, mark2);
    const moved = await a.next('channels:status', (s) => membersOf(s, rooms[1]).length === 1, 3000, mark2);
    assert.deepEqual(membersOf(moved, rooms[0]), [owner.username]);
    assert.deepEqual(membersOf(moved, rooms[1]), [member.username]);

    // Leaving, then disconnecting, empties the rooms.
    assert.deepEqual(await a.request('room:leave', { roomId: rooms[0] }), { ok: true });
    assert.deepEqual(await a.request('room:leave', { roomId: rooms[0] }), { error: 'not_in_room' });
    const mark3 = a.mark();
    b.close();
    const empty = await a.next('channels:status', (s) => membersOf(s, rooms[1]).length === 0, 3000, mark3);
    assert.ok(Object.values(empty).every((r: Payload) => r.members.length === 0));
    assert.deepEqual(await a.next('presence:update', (p) => p.username === member.username, 3000, mark3), { username: member.username, status: 'offline' });
  });

  it('counts a user once when two of their sockets share a room', async () => {
    const { owner, member, rooms } = await squad();
    const watcher = await connect(owner);
    await watcher.request('room:join', { roomId: rooms[0] });
    const s1 = await connect(member);
    const s2 = await connect(member);
    const mark = watcher.mark();
    await s1.request('room:join', { roomId: rooms[0] });
    await s2.request('room:join', { roomId: rooms[0] });
    const status = await watcher.next('channels:status', (s) => membersOf(s, rooms[0]).length === 2, 3000, mark);
    assert.deepEqual(membersOf(status, rooms[0]), [owner.username, member.username]);
    await settle();
    assert.equal(watcher.received('room:user-joined', mark).length, 1);
    s1.close();
    await settle();
    assert.equal(watcher.received('room:user-left', mark).length, 0, 'still there on the other socket');
    s2.close();
    await watcher.next('room:user-left', (p) => p.userId === member.id, 3000, mark);
  });

  it('refuses unknown rooms and rooms of channels the user is not in', async () => {
    const { rooms } = await squad();
    const stranger = await connect(await register(svc));
    assert.deepEqual(await stranger.request('room:join', { roomId: rooms[0] }), { error: 'forbidden' });
    assert.deepEqual(await stranger.request('room:join', { roomId: 'no-such-room' }), { error: 'room_not_found' });
    assert.equal(svc.hub.occupancy.usersIn(rooms[0]).length, 0);
  });

  it('throws occupants out when their room is deleted or they are kicked', async () => {
    const { owner, member, channel, rooms } = await squad();
    const a = await connect(owner);
    const b = await connect(member);
    await a.request('room:join', { roomId: rooms[0] });
    await b.request('room:join', { roomId: rooms[1] });
    const markB = b.mark();
    assert.equal((await api(svc, 'DELETE', `/api/channels/${channel.id}/rooms/${rooms[1]}`, undefined, owner.token)).status, 204);
    // A deleted room names nobody.
    assert.equal(await b.next('room:force-disconnect', () => true, 3000, markB), undefined);
    const status = await a.next('channels:status', (s) => !(rooms[1] in s));
    assert.deepEqual(Object.keys(status).sort(), [rooms[0], rooms[2]].sort());
    assert.equal(svc.hub.occupancy.roomOf(b.socket.id!), undefined);

    await b.request('room:join', { roomId: rooms[0] });
    const markB2 = b.mark();
    await api(svc, 'DELETE', `/api/channels/${channel.id}/members/${member.id}`, undefined, owner.token);
    await b.next('room:force-disconnect', () => true, 3000, markB2);
    assert.deepEqual(await b.next('channel:member-removed', () => true, 3000, markB2), { channelId: channel.id, channelName: 'Escuadra', by: owner.username });
    const after = await b.next('channels:status', (s) => !(rooms[0] in s), 3000, markB2);
    assert.deepEqual(after, {}, 'the kicked user no longer sees the channel');
    assert.deepEqual(await b.request('room:join', { roomId: rooms[0] }), { error: 'forbidden' });
  });
});

describe('presence', () => {
  it('sends presence:bulk on connect and relays status changes, with invisible shown as offline', async () => {
    const { owner, member, rooms } = await squad();
    const a = await connect(owner);
    const bulk = await a.next('presence:bulk');
    assert.deepEqual(bulk.find((p: Payload) => p.username === member.username), { username: member.username, status: 'offline' });
    assert.deepEqual(bulk.find((p: Payload) => p.username === owner.username), { username: owner.username, status: 'online' });

    const b = await connect(member);
    await a.next('presence:update', (p) => p.username === member.username && p.status === 'online');
    await a.request('room:join', { roomId: rooms[0] });
    await b.request('room:join', { roomId: rooms[0] });

    const cases: [string, string][] = [['dnd', 'dnd'], ['afk', 'afk'], ['invisible', 'offline'], ['online', 'online']];
    for (const [sent, shown] of cases) {
      const mark = a.mark();
      b.send('user:status', { status: sent });
      assert.deepEqual(await a.next('presence:update', () => true, 3000, mark), { username: member.username, status: shown });
      assert.deepEqual(await a.next('user:status-changed', () => true, 3000, mark), { userId: member.id, username: member.username, status: shown });
      const status = await a.next('channels:status', () => true, 3000, mark);
      assert.equal(status[rooms[0]].members.find((m: Payload) => m.userId === member.id).status, shown);
    }
    assert.deepEqual(await b.request('user:status', { status: 'busy' }), { error: 'invalid_payload' });
    assert.equal(svc.hub.occupancy.chosenStatus(member.id), 'online');
  });

  it('keeps an invisible user offline for others across reconnection', async () => {
    const { owner, member } = await squad();
    const a = await connect(owner);
    const b = await connect(member);
    await b.request('user:status', { status: 'invisible' });
    b.close();
    await settle();
    const mark = a.mark();
    const b2 = await connect(member);
    await settle();
    assert.deepEqual(a.received('presence:update', mark).filter((p) => p.username === member.username), [{ username: member.username, status: 'offline' }]);
    b2.close();
  });

  it('announces profile changes to the room from the stored record, not the payload', async () => {
    const { owner, member, rooms } = await squad();
    const a = await connect(owner);
    const b = await connect(member);
    await a.request('room:join', { roomId: rooms[0] });
    await b.request('room:join', { roomId: rooms[0] });
    const newName = `${member.username}_x`;
    await api(svc, 'PATCH', '/api/auth/profile', { username: newName, avatarUrl: 'https://cdn.example/p.png' }, member.token);
    const mark = a.mark();
    b.send('user:profile-updated', { newUsername: 'impostor', avatarUrl: 'https://evil.example/x.png' });
    assert.deepEqual(await a.next('room:user-updated', () => true, 3000, mark),
      { userId: member.id, username: newName, avatarUrl: 'https://cdn.example/p.png' });
    const status = await a.next('channels:status', () => true, 3000, mark);
    assert.equal(status[rooms[0]].members.find((m: Payload) => m.userId === member.id).username, newName);
  });
});

describe('moderation', () => {
  it('lets the owner move and disconnect occupants of their room', async () => {
    const { owner, member, rooms } = await squad();
    const mod = await connect(owner);
    const target = await connect(member);
    await mod.request('room:join', { roomId: rooms[0] });
    await target.request('room:join', { roomId: rooms[0] });

    const mark = target.mark();
    assert.deepEqual(await mod.request('mod:move-user', { userId: member.id, fromRoomId: rooms[0], toRoomId: rooms[1] }), { ok: true });
    // The moderator's name comes along, so the user is told who moved them.
    assert.deepEqual(await target.next('room:force-move', () => true, 3000, mark), { toRoomId: rooms[1], by: owner.username });

    const markMod = mod.mark();
    assert.deepEqual(await mod.request('mod:disconnect-user', { roomId: rooms[0], userId: member.id }), { ok: true });
    assert.deepEqual(await target.next('room:force-disconnect', () => true, 3000, mark), { by: owner.username });
    await mod.next('room:user-left', (p) => p.userId === member.id, 3000, markMod);
    assert.equal(svc.hub.occupancy.roomOf(target.socket.id!), undefined, 'enforced by the service');
  });

  it('tells nobody of a removal when the member left on their own', async () => {
    const { member, channel } = await squad();
    const b = await connect(member);
    const mark = b.mark();
    assert.equal((await api(svc, 'POST', `/api/channels/${channel.id}/leave`, undefined, member.token)).status, 204);
    await b.next('channels:status', () => true, 3000, mark);
    assert.deepEqual(b.received('channel:member-removed', mark), []);
  });

  it('refuses moderation without move_members, outside the own room and against the owner', async () => {
    const { owner, member, channel, rooms } = await squad();
    const admin = await register(svc);
    await joinChannel(svc, admin, channel.invite_code);
    await api(svc, 'PATCH', `/api/channels/${channel.id}/members/${admin.id}`, { role: 'admin' }, owner.token);
    const o = await connect(owner);
    const m = await connect(member);
    const ad = await connect(admin);
    await o.request('room:join', { roomId: rooms[0] });
    await m.request('room:join', { roomId: rooms[0] });
    await ad.request('room:join', { roomId: rooms[0] });
    const elsewhere = await createChannel(svc, owner, 'Otra escuadra');
    const foreignRoom = (await createRoom(svc, owner, elsewhere.id, 'Fuera')).id;
    const markM = m.mark();
    const markO = o.mark();

    const cases: [Client, string, object, string][] = [
      [ad, 'mod:move-user', { userId: member.id, fromRoomId: rooms[0], toRoomId: rooms[1] }, 'forbidden'],
      [m, 'mod:disconnect-user', { roomId: rooms[0], userId: admin.id }, 'forbidden'],
      [o, 'mod:move-user', { userId: member.id, fromRoomId: rooms[1], toRoomId: rooms[2] }, 'not_in_room'],
      [o, 'mod:move-user', { userId: member.id, fromRoomId: rooms[0], toRoomId: rooms[0] }, 'same_room'],
      [o, 'mod:move-user', { userId: member.id, fromRoomId: rooms[0], toRoomId: 'nowhere' }, 'room_not_found'],
      [o, 'mod:move-user', { userId: member.id, fromRoomId: rooms[0], toRoomId: foreignRoom }, 'foreign_room'],
      [o, 'mod:disconnect-user', { roomId: rooms[0], userId: 'someone-else' }, 'target_not_in_room'],
    ];
    for (const [client, event, payload, error] of cases) {
      assert.deepEqual(await client.request(event, payload), { error }, `${event} ${JSON.stringify(payload)}`);
    }

    // move_members through a role lets the admin move members, but never the owner.
    const role = (await api(svc, 'POST', `/api/channels/${channel.id}/roles`, { name: 'Mover', color: null, permissions: ['move_members'] }, owner.token)).body;
    await api(svc, 'PUT', `/api/channels/${channel.id}/members/${admin.id}/roles`, { roleIds: [role.id] }, owner.token);
    assert.deepEqual(await ad.request('mod:disconnect-user', { roomId: rooms[0], userId: owner.id }), { error: 'forbidden' });
    assert.deepEqual(await ad.request('mod:move-user', { userId: member.id, fromRoomId: rooms[0], toRoomId: rooms[2] }), { ok: true });
    await settle();
    assert.equal(m.received('room:force-move', markM).length, 1);
    assert.equal(m.received('room:force-disconnect', markM).length, 0);
    assert.equal(o.received('room:force-disconnect', markO).length, 0);
  });
});

describe('relays', () => {
  it('relays speaking, beep and QSL to the others in the room only', async () => {
    const { owner, member, rooms } = await squad();
    const third = await register(svc);
    const a = await connect(owner);
    const b = await connect(member);
    const elsewhere = await connect(third);
    await a.request('room:join', { roomId: rooms[0] });
    await b.request('room:join', { roomId: rooms[0] });
    const markA = a.mark();
    const markB = b.mark();
    const markE = elsewhere.mark();
    b.send('user:speaking', { roomId: rooms[0], speaking: true });
    b.send('ptt:beep', { roomId: rooms[0] });
    b.send('ptt:qsl', { roomId: rooms[0] });
    assert.deepEqual(await a.next('user:speaking', () => true, 3000, markA), { userId: member.id, speaking: true });
    assert.deepEqual(await a.next('ptt:beep', () => true, 3000, markA), { userId: member.id, roomId: rooms[0] });
    assert.deepEqual(await a.next('ptt:qsl', () => true, 3000, markA), { userId: member.id, roomId: rooms[0] });
    await settle();
    assert.deepEqual(b.received('user:speaking', markB), [], 'not echoed');
    assert.equal(elsewhere.events.length - markE, 0);
    assert.deepEqual(await b.request('ptt:beep', { roomId: rooms[1] }), { error: 'not_in_room' });
  });
});

describe('voice state', () => {
  const marks = (records: Payload[], userId: string) => {
    const r = records.find((o) => o.userId === userId);
    return r && { muted: r.muted, deafened: r.deafened };
  };

  it('relays a mute or deafen to the room only and keeps it in the records of channels:status', async () => {
    const { owner, member, rooms } = await squad();
    const a = await connect(owner);
    const b = await connect(member);
    const elsewhere = await connect(await register(svc));
    await a.request('room:join', { roomId: rooms[0] });
    await b.request('room:join', { roomId: rooms[0] });
    const markA = a.mark();
    const markE = elsewhere.mark();
    assert.deepEqual(await b.request('user:voice-state', { roomId: rooms[0], muted: true, deafened: false }), { ok: true });
    assert.deepEqual(await a.next('user:voice-state', () => true, 3000, markA), { userId: member.id, muted: true, deafened: false });
    const status = await a.next('channels:status', (s) => marks(s[rooms[0]].members, member.id)?.muted === true, 3000, markA);
    assert.deepEqual(marks(status[rooms[0]].members, owner.id), { muted: false, deafened: false });

    b.send('user:voice-state', { roomId: rooms[0], muted: true, deafened: true });
    assert.deepEqual(await a.next('user:voice-state', (p) => p.deafened, 3000, markA), { userId: member.id, muted: true, deafened: true });
    // The same state again is no news.
    const markA2 = a.mark();
    assert.deepEqual(await b.request('user:voice-state', { roomId: rooms[0], muted: true, deafened: true }), { ok: true });
    await settle();
    assert.deepEqual(a.received('user:voice-state', markA2), []);
    assert.deepEqual(elsewhere.received('user:voice-state', markE), [], 'nobody outside the room');
  });

  it('refuses bad payloads and rooms the sender is not in, changing nothing', async () => {
    const { owner, member, rooms } = await squad();
    const a = await connect(owner);
    const b = await connect(member);
    await a.request('room:join', { roomId: rooms[0] });
    await b.request('room:join', { roomId: rooms[0] });
    const markA = a.mark();
    for (const payload of [
      { roomId: rooms[0], muted: 'yes', deafened: false },
      { roomId: rooms[0], muted: 1, deafened: 0 },
      { roomId: rooms[0], muted: true },
      { muted: true, deafened: true },
    ]) assert.deepEqual(await b.request('user:voice-state', payload), { error: 'invalid_payload' }, JSON.stringify(payload));
    assert.deepEqual(await b.request('user:voice-state', { roomId: rooms[1], muted: true, deafened: true }), { error: 'not_in_room' });
    await settle();
    assert.deepEqual(a.received('user:voice-state', markA), []);
    assert.deepEqual(svc.hub.occupancy.voiceStateOf(member.id), { muted: false, deafened: false });
  });

  it('a late joiner gets the current marks; leaving, rejoining or reconnecting drops them', async () => {
    const { owner, member, channel, rooms } = await squad();
    const late = await register(svc);
    await joinChannel(svc, late, channel.invite_code);
    const b = await connect(member);
    await b.request('room:join', { roomId: rooms[0] });
    await b.request('user:voice-state', { roomId: rooms[0], muted: true, deafened: true });
    const l = await connect(late);
    const join = await l.request('room:join', { roomId: rooms[0] });
    assert.deepEqual(marks(join.currentOccupants, member.id), { muted: true, deafened: true });

    const markL = l.mark();
    await b.request('room:leave', { roomId: rooms[0] });
    assert.equal((await b.request('room:join', { roomId: rooms[0] })).error, undefined);
    const rejoined = await l.next('room:user-joined', (p) => p.userId === member.id, 3000, markL);
    assert.deepEqual(marks([rejoined], member.id), { muted: false, deafened: false });
    const o = await connect(owner);
    const seen = await o.request('room:join', { roomId: rooms[0] });
    assert.deepEqual(marks(seen.currentOccupants, member.id), { muted: false, deafened: false });

    await b.request('user:voice-state', { roomId: rooms[0], muted: true, deafened: false });
    b.close();
    const b2 = await connect(member);
    const markO = o.mark();
    await b2.request('room:join', { roomId: rooms[0] });
    assert.deepEqual(marks([await o.next('room:user-joined', (p) => p.userId === member.id, 3000, markO)], member.id), { muted: false, deafened: false });
  });

  it('marks a user with two sockets in rooms only when both say so', async () => {
    const { owner, member, rooms } = await squad();
    const a = await connect(owner);
    await a.request('room:join', { roomId: rooms[0] });
    const s1 = await connect(member);
    const s2 = await connect(member);
    await s1.request('room:join', { roomId: rooms[0] });
    await s2.request('room:join', { roomId: rooms[0] });
    const markA = a.mark();
    await s1.request('user:voice-state', { roomId: rooms[0], muted: true, deafened: false });
    await settle();
    assert.deepEqual(a.received('user:voice-state', markA), [], 'the other socket is still heard');
    await s2.request('user:voice-state', { roomId: rooms[0], muted: true, deafened: false });
    assert.deepEqual(await a.next('user:voice-state', () => true, 3000, markA), { userId: member.id, muted: true, deafened: false });
    // The unmuted socket going leaves the muted one to decide, and the other way round.
    await s2.request('user:voice-state', { roomId: rooms[0], muted: false, deafened: false });
    await a.next('user:voice-state', (p) => !p.muted, 3000, markA);
    const markA2 = a.mark();
    s2.close();
    assert.deepEqual(await a.next('user:voice-state', () => true, 3000, markA2), { userId: member.id, muted: true, deafened: false });
  });
});

describe('malformed payloads', () => {
  it('answers invalid_payload, changes nothing and keeps the service alive', async () => {
    const { owner, rooms } = await squad();
    const c = await connect(owner);
    await c.request('room:join', { roomId: rooms[0] });
    const events = [
      'room:join', 'room:leave', 'user:status', 'user:profile-updated', 'mod:move-user', 'mod:disconnect-user',
      'transport:create', 'transport:connect', 'transport:produce', 'transport:consume', 'transport:restart-ice',
      'transport:close', 'user:speaking', 'ptt:beep', 'ptt:qsl', 'whisper:request', 'whisper:stop', 'user:voice-state',
    ];
    const payloads: unknown[] = [null, 42, 'text', [], {}, { roomId: 7 }, { roomId: 'x'.repeat(100) }, { status: { $gt: '' } }];
    for (const event of events) {
      for (const payload of payloads) {
        assert.deepEqual(await c.request(event, payload), { error: 'invalid_payload' }, `${event} ${JSON.stringify(payload)}`);
      }
      // Without an acknowledgement callback, or with no payload at all.
      c.send(event, { roomId: null });
      c.socket.emit(event);
      c.socket.emit(event, (answer: unknown) => assert.deepEqual(answer, { error: 'invalid_payload' }));
    }
    await settle(200);
    assert.equal(svc.hub.occupancy.roomOf(c.socket.id!), rooms[0], 'still in the room');
    assert.equal(svc.hub.occupancy.chosenStatus(owner.id), 'online');
    assert.equal(c.socket.connected, true);
    assert.equal((await api(svc, 'GET', '/api/health')).status, 200);
  });
});
