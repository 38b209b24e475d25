import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { MESSAGE_EMPTY, MESSAGE_MAX, MESSAGE_TOO_LONG, SENDING_TOO_FAST } from '../src/domain/messages.js';
import {
  api, createChannel, createRoom, joinChannel, register, serviceForTests, type Client, type Payload,
} from './helpers.js';

const { svc, connect } = serviceForTests();

/** A channel with an owner, a plain member, a root room and a child room, both users connected. */
async function squad() {
  const owner = await register(svc);
  const member = await register(svc);
  const channel = await createChannel(svc, owner, 'Escuadra');
  await joinChannel(svc, member, channel.invite_code);
  const root = await createRoom(svc, owner, channel.id, 'Puente');
  const child = await createRoom(svc, owner, channel.id, 'Torreta', root.id);
  return { owner, member, channel, root: root.id, child: child.id, a: await connect(owner), b: await connect(member) };
}

const ok = (ack: Payload) => assert.equal(ack.error, undefined, `refused: ${ack.error}`);

describe('channel and room chat', () => {
  it('carries messages both ways and pages history with before and hasMore', async () => {
    const { owner, member, channel, a, b } = await squad();
    const scope = { channelId: channel.id, roomId: null };
    ok(await a.request('chat:join', scope));
    ok(await b.request('chat:join', scope));

    const markB = b.mark();
    ok(await a.request('chat:send', { ...scope, content: '  hola escuadra  ' }));
    const got = await b.next('chat:message', () => true, 3000, markB);
    assert.deepEqual(Object.keys(got).sort(), ['avatarUrl', 'channelId', 'content', 'createdAt', 'id', 'roomId', 'userId', 'username']);
    assert.deepEqual({ ...got, id: undefined, createdAt: undefined }, {
      id: undefined, createdAt: undefined, channelId: channel.id, roomId: null, userId: owner.id, username: owner.username, avatarUrl: null, content: 'hola escuadra',
    });
    assert.equal(new Date(got.createdAt).toISOString(), got.createdAt);

    const markA = a.mark();
    ok(await b.request('chat:send', { ...scope, content: 'recibido' }));
    assert.equal((await a.next('chat:message', () => true, 3000, markA)).userId, member.id);

    const sent = ['hola escuadra', 'recibido'];
    for (let i = 0; i < 5; i++) {
      sent.push(`m${i}`);
      ok(await (i % 2 ? b : a).request('chat:send', { ...scope, content: `m${i}` }));
    }

    const pages: Payload[] = [];
    let beforeAt: string | undefined;
    do {
      const page = await b.request('chat:history', { ...scope, limit: 3, ...(beforeAt ? { before: beforeAt } : {}) });
      ok(page);
      pages.push(page);
      beforeAt = page.messages[0]?.createdAt;
    } while (pages.at(-1).hasMore);
    assert.deepEqual(pages.map((p) => p.messages.length), [3, 3, 1]);
    assert.deepEqual(pages.map((p) => p.hasMore), [true, true, false]);
    assert.deepEqual(pages.reverse().flatMap((p) => p.messages.map((m: Payload) => m.content)), sent, 'oldest first, no gaps or repeats');

    const whole = await a.request('chat:history', scope);
    assert.deepEqual(whole.messages.map((m: Payload) => m.content), sent, 'default page holds them all');
    assert.equal(whole.hasMore, false);
  });

  it('keeps scopes apart: other scopes, other channels and outsiders get nothing', async () => {
    const { owner, member, channel, root, child, a, b } = await squad();
    const outsider = await register(svc);
    const other = await createChannel(svc, outsider, 'Otra');
    const c = await connect(outsider);
    const channelScope = { channelId: channel.id, roomId: null };
    const roomScope = { channelId: channel.id, roomId: root };
    ok(await a.request('chat:join', roomScope));
    ok(await b.request('chat:join', channelScope));
    ok(await c.request('chat:join', { channelId: other.id, roomId: null }));

    const refusals: [string, Client, string, object, string][] = [
      ['outsider joins', c, 'chat:join', channelScope, 'No sos miembro de este canal'],
      ['outsider reads', c, 'chat:history', channelScope, 'No sos miembro de este canal'],
      ['outsider writes', c, 'chat:send', { ...channelScope, content: 'hola' }, 'No sos miembro de este canal'],
      ['outsider types', c, 'chat:typing', { ...channelScope, typing: true }, 'No sos miembro de este canal'],
      ['room of another channel', c, 'chat:join', { channelId: other.id, roomId: root }, 'Sala no encontrada'],
      ['child room', b, 'chat:join', { channelId: channel.id, roomId: child }, 'Solo las salas principales tienen chat'],
      ['unknown channel', b, 'chat:history', { channelId: 'nope', roomId: null }, 'Canal no encontrado'],
    ];
    for (const [label, who, event, payload, error] of refusals) assert.deepEqual(await who.request(event, payload), { error }, label);

    const markB = b.mark();
    const markC = c.mark();
    ok(await a.request('chat:send', { ...roomScope, content: 'solo la sala' }));
    ok(await a.request('chat:send', { ...channelScope, content: 'para el canal' }));
    ok(await c.request('chat:send', { channelId: other.id, roomId: null, content: 'marca' }));
    // Each socket receives in order, so once the later message is in, an earlier leak would be too.
    assert.equal((await b.next('chat:message', () => true, 3000, markB)).content, 'para el canal');
    await c.next('chat:message', (m) => m.content === 'marca', 3000, markC);
    assert.deepEqual(b.received('chat:message', markB).map((m) => m.content), ['para el canal']);
    assert.deepEqual(c.received('chat:message', markC).map((m) => m.content), ['marca']);
    assert.deepEqual((await b.request('chat:history', roomScope)).messages.map((m: Payload) => m.content), ['solo la sala']);

    // Leaving stops delivery; so does losing the membership.
    ok(await b.request('chat:leave', channelScope));
    ok(await b.request('chat:join', roomScope));
    ok(await a.request('chat:join', channelScope));
    const markLeft = b.mark();
    ok(await a.request('chat:send', { ...channelScope, content: 'ya no' }));
    ok(await a.request('chat:send', { ...roomScope, content: 'barrera' }));
    await b.next('chat:message', (m) => m.content === 'barrera', 3000, markLeft);
    assert.deepEqual(b.received('chat:message', markLeft).map((m) => m.content), ['barrera']);

    await joinChannel(svc, member, other.invite_code);
    ok(await b.request('chat:join', { channelId: other.id, roomId: null }));
    assert.equal((await api(svc, 'DELETE', `/api/channels/${channel.id}/members/${member.id}`, undefined, owner.token)).status, 204);
    const markKicked = b.mark();
    ok(await a.request('chat:send', { ...roomScope, content: 'tras la expulsión' }));
    ok(await c.request('chat:send', { channelId: other.id, roomId: null, content: 'marca 2' }));
    await b.next('chat:message', (m) => m.content === 'marca 2', 3000, markKicked);
    assert.deepEqual(b.received('chat:message', markKicked).map((m) => m.content), ['marca 2']);
    assert.deepEqual(await b.request('chat:history', roomScope), { error: 'No sos miembro de este canal' });
  });
});

describe('typing, deletion and limits', () => {
  it('relays typing to the scope with who is typing, not back to the typist', async () => {
    const { owner, channel, root, a, b } = await squad();
    const scope = { channelId: channel.id, roomId: root };
    ok(await a.request('chat:join', scope));
    ok(await b.request('chat:join', scope));
    const markA = a.mark();
    const markB = b.mark();
    for (const typing of [true, false]) ok(await a.request('chat:typing', { ...scope, typing }));
    ok(await a.request('chat:send', { ...scope, content: 'listo' }));
    await b.next('chat:message', () => true, 3000, markB);
    await a.next('chat:message', () => true, 3000, markA);
    assert.deepEqual(b.received('chat:typing', markB), [true, false].map((typing) => ({
      channelId: channel.id, roomId: root, userId: owner.id, username: owner.username, typing,
    })));
    assert.deepEqual(a.received('chat:typing', markA), []);
  });

  it('deletes for the author and message managers only; the scope is told and history drops it', async () => {
    const { owner, channel, a, b } = await squad();
    const scope = { channelId: channel.id, roomId: null };
    const moderator = await register(svc);
    const admin = await register(svc);
    for (const u of [moderator, admin]) await joinChannel(svc, u, channel.invite_code);
    const role = await api(svc, 'POST', `/api/channels/${channel.id}/roles`, { name: 'Moderación', permissions: ['manage_messages'] }, owner.token);
    assert.equal((await api(svc, 'PUT', `/api/channels/${channel.id}/members/${moderator.id}/roles`, { roleIds: [role.body.id] }, owner.token)).status, 204);
    assert.equal((await api(svc, 'PATCH', `/api/channels/${channel.id}/members/${admin.id}`, { role: 'admin' }, owner.token)).status, 204);
    const m = await connect(moderator);
    const d = await connect(admin);
    const outsider = await connect(await register(svc));
    for (const c of [a, b]) ok(await c.request('chat:join', scope));

    const cases: [string, Client, Client, string | undefined][] = [
      ['plain member, someone else\'s', b, a, 'No tenés permiso para hacer esto'],
      ['outsider', outsider, a, 'No sos miembro de este canal'],
      ['author, own', b, b, undefined],
      ['owner', a, b, undefined],
      ['admin', d, b, undefined],
      ['manage_messages role', m, a, undefined],
    ];
    for (const [label, deleter, author, error] of cases) {
      const sent = await author.request('chat:send', { ...scope, content: label });
      ok(sent);
      const id = (await author.next('chat:message', (x) => x.content === label)).id;
      const markOthers = [a, b].map((c) => c.mark());
      const ack = await deleter.request('chat:delete', { messageId: id });
      const inHistory = (await a.request('chat:history', scope)).messages.some((x: Payload) => x.id === id);
      if (error) {
        assert.deepEqual(ack, { error }, label);
        assert.ok(inHistory, label);
      } else {
        ok(ack);
        for (const [i, c] of [a, b].entries()) {
          assert.deepEqual(await c.next('chat:message-deleted', (x) => x.id === id, 3000, markOthers[i]), { id, channelId: channel.id, roomId: null }, label);
        }
        assert.ok(!inHistory, label);
      }
    }
    assert.deepEqual(await a.request('chat:delete', { messageId: 'nope' }), { error: 'Mensaje no encontrado' });
  });

  it('refuses malformed, empty and oversized messages and keeps a trimmed maximum', async () => {
    const { channel, a } = await squad();
    const scope = { channelId: channel.id, roomId: null };
    const cases: [string, string, unknown, string][] = [
      ['no content', 'chat:send', { ...scope }, 'invalid_payload'],
      ['content not text', 'chat:send', { ...scope, content: 42 }, 'invalid_payload'],
      ['no channel', 'chat:send', { roomId: null, content: 'hola' }, 'invalid_payload'],
      ['not an object', 'chat:send', 'hola', 'invalid_payload'],
      ['blank', 'chat:send', { ...scope, content: ' \n\t ' }, MESSAGE_EMPTY],
      ['one too long', 'chat:send', { ...scope, content: 'x'.repeat(MESSAGE_MAX + 1) }, MESSAGE_TOO_LONG],
      ['huge', 'chat:send', { ...scope, content: 'x'.repeat(200_000) }, 'invalid_payload'],
      ['zero limit', 'chat:history', { ...scope, limit: 0 }, 'invalid_payload'],
      ['bad cursor', 'chat:history', { ...scope, before: 'ayer' }, 'La fecha de "before" no es válida'],
      ['typing not boolean', 'chat:typing', { ...scope, typing: 'yes' }, 'invalid_payload'],
      ['delete without id', 'chat:delete', {}, 'invalid_payload'],
    ];
    for (const [label, event, payload, error] of cases) assert.deepEqual(await a.request(event, payload), { error }, label);
    assert.deepEqual((await a.request('chat:history', scope)).messages, [], 'nothing refused was kept');

    const longest = 'y'.repeat(MESSAGE_MAX);
    ok(await a.request('chat:send', { ...scope, content: `  ${longest}  ` }));
    const page = await a.request('chat:history', { ...scope, limit: 10_000 });
    assert.deepEqual(page.messages.map((x: Payload) => x.content), [longest]);
  });

  it('refuses a sender beyond the burst with a clear text, and delivers only what it accepted', async () => {
    const { channel, a, b } = await squad();
    const scope = { channelId: channel.id, roomId: null };
    ok(await b.request('chat:join', scope));
    const markB = b.mark();
    const acks = await Promise.all(Array.from({ length: 30 }, (_, i) => a.request('chat:send', { ...scope, content: `r${i}` })));
    const accepted = acks.filter((x) => x.error === undefined).length;
    const refused = acks.filter((x) => x.error !== undefined);
    assert.ok(accepted >= 10, `the burst passes (${accepted})`);
    assert.ok(refused.length > 0, 'some are refused');
    assert.deepEqual(new Set(refused.map((x) => x.error)), new Set([SENDING_TOO_FAST]));
    ok(await a.request('chat:typing', { ...scope, typing: false }));
    const history = await b.request('chat:history', { ...scope, limit: 100 });
    assert.equal(history.messages.length, accepted);
    await b.next('chat:message', (x) => x.id === history.messages.at(-1).id, 3000, markB);
    assert.equal(b.received('chat:message', markB).length, accepted);
  });
});
