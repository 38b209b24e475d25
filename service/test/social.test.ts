import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { SENDING_TOO_FAST } from '../src/domain/messages.js';
import {
  api, Client, createChannel, joinChannel, register, serviceForTests, settle, type Payload, type TestUser,
} from './helpers.js';

const { svc, connect, adopt } = serviceForTests();

const ok = (ack: Payload) => assert.equal(ack?.error, undefined, `refused: ${ack?.error}`);

async function befriend(a: TestUser, b: TestUser) {
  const sent = await api(svc, 'POST', '/api/friends/requests', { username: b.username }, a.token);
  assert.equal(sent.status, 201);
  assert.equal((await api(svc, 'POST', `/api/friends/requests/${sent.body.friendshipId}/accept`, undefined, b.token)).status, 204);
}

const friendsOf = async (u: TestUser) => (await api(svc, 'GET', '/api/friends', undefined, u.token)).body;
const conversationsOf = async (u: TestUser) => (await api(svc, 'GET', '/api/dms/conversations', undefined, u.token)).body;

describe('direct messages', () => {
  it('reaches every socket of both users, counts unread until read, and pages history', async () => {
    const alice = await register(svc);
    const bob = await register(svc);
    await befriend(alice, bob);
    const a1 = await connect(alice);
    const a2 = await connect(alice);
    const b1 = await connect(bob);
    const b2 = await connect(bob);
    const marks = [a1, a2, b1, b2].map((c) => c.mark());

    ok(await a1.request('dm:send', { toUserId: bob.id, content: '  ¿listo?  ' }));
    const copies = await Promise.all([a1, a2, b1, b2].map((c, i) => c.next('dm:message', () => true, 3000, marks[i])));
    assert.deepEqual({ ...copies[0], id: undefined, createdAt: undefined }, {
      id: undefined, createdAt: undefined, fromUserId: alice.id, toUserId: bob.id, fromUsername: alice.username, fromAvatarUrl: null, content: '¿listo?', deletedAt: null,
    });
    for (const c of copies) assert.deepEqual(c, copies[0]);
    ok(await a1.request('dm:send', { toUserId: bob.id, content: 'dos' }));
    ok(await b1.request('dm:send', { toUserId: alice.id, content: 'sí' }));
    ok(await a2.request('dm:send', { toUserId: bob.id, content: 'tres' }));

    const bobView = await conversationsOf(bob);
    assert.deepEqual(bobView.map((c: Payload) => ({ ...c, lastAt: typeof c.lastAt })), [
      { peerId: alice.id, username: alice.username, avatarUrl: null, lastContent: 'tres', lastAt: 'string', lastIsMine: false, unread: 3 },
    ]);
    assert.deepEqual((await conversationsOf(alice)).map((c: Payload) => [c.peerId, c.lastIsMine, c.unread]), [[bob.id, true, 1]]);

    const markRead = [b1.mark(), b2.mark()];
    ok(await b1.request('dm:read', { withUserId: alice.id }));
    assert.deepEqual(await b2.next('dm:read', () => true, 3000, markRead[1]), { withUserId: alice.id });
    assert.equal((await conversationsOf(bob))[0].unread, 0);
    assert.equal((await conversationsOf(alice))[0].unread, 1, 'reading is per side');
    // The reading socket learns nothing new; a later message is the barrier for it.
    ok(await a1.request('dm:send', { toUserId: bob.id, content: 'cuatro' }));
    await b1.next('dm:message', (m) => m.content === 'cuatro', 3000, markRead[0]);
    assert.deepEqual(b1.received('dm:read', markRead[0]), []);

    const first = await b1.request('dm:history', { withUserId: alice.id, limit: 3 });
    assert.deepEqual(first.messages.map((m: Payload) => m.content), ['sí', 'tres', 'cuatro']);
    assert.equal(first.hasMore, true);
    const older = await a1.request('dm:history', { withUserId: bob.id, limit: 3, before: first.messages[0].createdAt });
    assert.equal(older.hasMore, false);
    assert.deepEqual(older.messages.map((m: Payload) => m.content), ['¿listo?', 'dos']);
  });

  it('lets only the author delete a direct message, announced to both sides and kept deleted in history', async () => {
    const alice = await register(svc);
    const bob = await register(svc);
    const carol = await register(svc);
    await befriend(alice, bob);
    const a = await connect(alice);
    const b = await connect(bob);
    const c = await connect(carol);
    ok(await a.request('dm:send', { toUserId: bob.id, content: 'borrame' }));
    ok(await a.request('dm:send', { toUserId: bob.id, content: 'quedo' }));
    const sent = await b.next('dm:message', (m) => m.content === 'borrame');
    const kept = await b.next('dm:message', (m) => m.content === 'quedo');
    const marks = [a.mark(), b.mark(), c.mark()];
    for (const [who, client, messageId] of [
      ['the recipient', b, sent.id],
      ['a third user', c, sent.id],
      ['anyone, for an unknown id', a, 'no-such-message'],
    ] as const) {
      assert.deepEqual(await client.request('dm:delete', { messageId }), { error: 'Mensaje no encontrado' }, who);
    }
    assert.deepEqual(await a.request('dm:delete', {}), { error: 'invalid_payload' });
    ok(await a.request('dm:delete', { messageId: sent.id }));
    for (const [i, client] of [a, b].entries()) {
      const announced = await client.next('dm:deleted', () => true, 3000, marks[i]);
      assert.equal(announced.id, sent.id);
      assert.equal(announced.content, '');
      assert.equal(typeof announced.deletedAt, 'string');
    }
    // A second delete changes nothing and announces nothing.
    ok(await a.request('dm:delete', { messageId: sent.id }));
    await settle();
    assert.equal(a.received('dm:deleted', marks[0]).length, 1);
    assert.deepEqual(c.received('dm:deleted', marks[2]), []);
    const history = (await b.request('dm:history', { withUserId: alice.id })).messages;
    assert.deepEqual(history.map((m: Payload) => [m.id, m.content, m.deletedAt !== null]), [[sent.id, '', true], [kept.id, 'quedo', false]]);
  });

  it('lets friends and channel mates write, and refuses strangers, oneself and unknown users', async () => {
    const me = await register(svc);
    const friend = await register(svc);
    const mate = await register(svc);
    const stranger = await register(svc);
    const pending = await register(svc);
    await befriend(me, friend);
    const channel = await createChannel(svc, mate, 'Flota');
    await joinChannel(svc, me, channel.invite_code);
    assert.equal((await api(svc, 'POST', '/api/friends/requests', { username: pending.username }, me.token)).status, 201);
    const c = await connect(me);
    const notAllowed = 'Solo podés enviar mensajes directos a tus amigos o a miembros de tus canales';
    const cases: [string, string, string | undefined][] = [
      ['friend', friend.id, undefined],
      ['channel mate', mate.id, undefined],
      ['stranger', stranger.id, notAllowed],
      ['pending request', pending.id, notAllowed],
      ['oneself', me.id, 'No podés enviarte mensajes directos a vos mismo'],
      ['unknown', 'no-such-user', 'Usuario no encontrado'],
    ];
    for (const [label, toUserId, error] of cases) {
      const ack = await c.request('dm:send', { toUserId, content: label });
      if (error) assert.deepEqual(ack, { error }, label);
      else ok(ack);
    }
    assert.deepEqual((await conversationsOf(me)).map((x: Payload) => x.peerId).sort(), [friend.id, mate.id].sort());
    assert.deepEqual(await c.request('dm:history', { withUserId: stranger.id }), { messages: [], hasMore: false });
    for (const [event, payload] of [['dm:send', { toUserId: friend.id }], ['dm:send', { toUserId: friend.id, content: ['x'] }], ['dm:read', {}], ['dm:history', { withUserId: 7 }]] as const) {
      assert.deepEqual(await c.request(event, payload), { error: 'invalid_payload' }, `${event} ${JSON.stringify(payload)}`);
    }
    assert.deepEqual(await c.request('dm:send', { toUserId: friend.id, content: '   ' }), { error: 'El mensaje no puede estar vacío' });
  });

  it('refuses a sender beyond the burst with a clear text', async () => {
    const a = await register(svc);
    const b = await register(svc);
    await befriend(a, b);
    const c = await connect(a);
    const acks = await Promise.all(Array.from({ length: 25 }, (_, i) => c.request('dm:send', { toUserId: b.id, content: `d${i}` })));
    const refused = acks.filter((x) => x.error !== undefined);
    assert.ok(acks.length - refused.length >= 10, 'the burst passes');
    assert.ok(refused.length > 0);
    assert.deepEqual(new Set(refused.map((x) => x.error)), new Set([SENDING_TOO_FAST]));
    const stored = await c.request('dm:history', { withUserId: b.id, limit: 100 });
    assert.equal(stored.messages.length, acks.length - refused.length);
  });
});

describe('friends', () => {
  it('requests by name, accepts and removes, telling both users each time', async () => {
    const alice = await register(svc);
    const bob = await register(svc);
    const a = await connect(alice);
    const b = await connect(bob);
    const sent = await api(svc, 'POST', '/api/friends/requests', { username: `  ${bob.username.toUpperCase()} ` }, alice.token);
    assert.equal(sent.status, 201);
    const friendshipId = sent.body.friendshipId;
    assert.deepEqual(await b.next('friend:request'), { friendshipId, userId: alice.id, username: alice.username, avatarUrl: null });
    assert.deepEqual(await a.next('friend:request'), { friendshipId, userId: bob.id, username: bob.username, avatarUrl: null });
    assert.deepEqual(await friendsOf(alice), { friends: [], incoming: [], outgoing: [{ friendshipId, id: bob.id, username: bob.username, avatarUrl: null }] });
    assert.deepEqual(await friendsOf(bob), { friends: [], incoming: [{ friendshipId, id: alice.id, username: alice.username, avatarUrl: null }], outgoing: [] });

    assert.equal((await api(svc, 'POST', `/api/friends/requests/${friendshipId}/accept`, undefined, bob.token)).status, 204);
    for (const [c, other] of [[a, bob], [b, alice]] as const) {
      assert.equal((await c.next('friend:accepted')).userId, other.id);
    }
    assert.deepEqual(await friendsOf(alice), { friends: [{ id: bob.id, username: bob.username, avatarUrl: null, online: true, status: 'online' }], incoming: [], outgoing: [] });

    assert.equal((await api(svc, 'DELETE', `/api/friends/${alice.id}`, undefined, bob.token)).status, 204);
    for (const [c, other] of [[a, bob], [b, alice]] as const) {
      assert.equal((await c.next('friend:removed')).userId, other.id);
    }
    for (const u of [alice, bob]) assert.deepEqual(await friendsOf(u), { friends: [], incoming: [], outgoing: [] });
  });

  it('rejects and cancels requests with the same removal, and a crossed request accepts the first', async () => {
    for (const who of ['addressee rejects', 'requester cancels'] as const) {
      const from = await register(svc);
      const to = await register(svc);
      assert.equal((await api(svc, 'POST', '/api/friends/requests', { username: to.username }, from.token)).status, 201);
      const [actor, other] = who === 'addressee rejects' ? [to, from] : [from, to];
      assert.equal((await api(svc, 'DELETE', `/api/friends/${other.id}`, undefined, actor.token)).status, 204, who);
      for (const u of [from, to]) assert.deepEqual(await friendsOf(u), { friends: [], incoming: [], outgoing: [] }, who);
    }
    const x = await register(svc);
    const y = await register(svc);
    const first = await api(svc, 'POST', '/api/friends/requests', { username: y.username }, x.token);
    const crossed = await api(svc, 'POST', '/api/friends/requests', { username: x.username }, y.token);
    assert.deepEqual(crossed.body, { friendshipId: first.body.friendshipId, status: 'accepted' });
    assert.deepEqual((await friendsOf(x)).friends.map((f: Payload) => f.id), [y.id]);
  });

  it('refuses unknown names, oneself, repeats and accepts by anyone but the addressee', async () => {
    const a = await register(svc);
    const b = await register(svc);
    const c = await register(svc);
    const pending = await api(svc, 'POST', '/api/friends/requests', { username: b.username }, a.token);
    await befriend(a, c);
    const cases: [string, string, string, unknown, TestUser, number, string][] = [
      ['unknown name', 'POST', '/api/friends/requests', { username: 'nadie_por_aqui' }, a, 404, 'Usuario no encontrado'],
      ['empty name', 'POST', '/api/friends/requests', { username: '   ' }, a, 404, 'Usuario no encontrado'],
      ['oneself', 'POST', '/api/friends/requests', { username: a.username }, a, 400, 'No podés enviarte una solicitud de amistad a vos mismo'],
      ['repeat', 'POST', '/api/friends/requests', { username: b.username }, a, 409, 'Ya enviaste una solicitud a este usuario'],
      ['already friends', 'POST', '/api/friends/requests', { username: c.username }, a, 409, 'Ya son amigos'],
      ['requester accepts', 'POST', `/api/friends/requests/${pending.body.friendshipId}/accept`, undefined, a, 404, 'Solicitud no encontrada'],
      ['third party accepts', 'POST', `/api/friends/requests/${pending.body.friendshipId}/accept`, undefined, c, 404, 'Solicitud no encontrada'],
      ['nothing to remove', 'DELETE', `/api/friends/${b.id}`, undefined, c, 404, 'No hay amistad ni solicitud con ese usuario'],
    ];
    for (const [label, method, path, body, who, status, error] of cases) {
      const res = await api(svc, method, path, body, who.token);
      assert.deepEqual([res.status, res.body], [status, { error }], label);
    }
    assert.equal((await api(svc, 'GET', '/api/friends')).status, 401);
    assert.equal((await api(svc, 'GET', '/api/dms/conversations')).status, 401);
  });
});

describe('presence between friends', () => {
  it('shows an invisible friend as offline, in the list and in the updates, and a chosen status otherwise', async () => {
    const watcher = await register(svc);
    const friend = await register(svc);
    await befriend(watcher, friend);
    const w = await connect(watcher);
    const mark = w.mark();
    const f = await connect(friend);
    await w.next('presence:update', (p) => p.username === friend.username && p.status === 'online', 3000, mark);

    const steps: [string, boolean, string][] = [['invisible', false, 'offline'], ['dnd', true, 'dnd'], ['afk', true, 'afk'], ['invisible', false, 'offline']];
    for (const [chosen, online, shown] of steps) {
      const before = w.mark();
      ok(await f.request('user:status', { status: chosen }));
      const listed = (await friendsOf(watcher)).friends[0];
      assert.deepEqual([listed.online, listed.status], [online, shown], chosen);
      await w.next('presence:update', (p) => p.username === friend.username && p.status === shown, 3000, before);
    }
    // A connection of the watcher is told the friend's status at once.
    const again = new Client(svc.url, watcher.token);
    adopt(again);
    const bulk = await again.next('presence:bulk');
    assert.deepEqual(bulk.filter((p: Payload) => p.username === friend.username), [{ username: friend.username, status: 'offline' }]);
    f.close();
  });
});
