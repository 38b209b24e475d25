import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { api, createChannel, createRoom, joinChannel, register, serviceForTests, settle } from './helpers.js';

const { svc, connect } = serviceForTests();

describe('channel members live', () => {
  it('tells the channel of a member joining by code, and the newcomer too; other channels hear nothing', async () => {
    const owner = await register(svc);
    const member = await register(svc);
    const outsider = await register(svc);
    const channel = await createChannel(svc, owner, 'Escuadra');
    await createChannel(svc, outsider, 'Otra');
    const a = await connect(owner);
    const b = await connect(member);
    const o = await connect(outsider);
    const [markA, markB, markO] = [a.mark(), b.mark(), o.mark()];

    await joinChannel(svc, member, channel.invite_code);
    const expected = { channelId: channel.id, member: { id: member.id, username: member.username, avatarUrl: null, role: 'member' } };
    assert.deepEqual(await a.next('channel:member-joined', () => true, 3000, markA), expected);
    // The newcomer's sockets are in the channel by then, so a bar already open for it agrees.
    assert.deepEqual(await b.next('channel:member-joined', () => true, 3000, markB), expected);
    // The record matches what the members list gives.
    const listed = (await api(svc, 'GET', `/api/channels/${channel.id}/members`, undefined, owner.token)).body as unknown[];
    assert.deepEqual(listed.find((m) => (m as { id: string }).id === member.id), expected.member);
    await settle();
    assert.deepEqual(o.received('channel:member-joined', markO), []);
  });

  it('tells those who stay of a member leaving or being removed, not the one gone', async () => {
    const owner = await register(svc);
    const stays = await register(svc);
    const channel = await createChannel(svc, owner, 'Escuadra');
    await joinChannel(svc, stays, channel.invite_code);
    const a = await connect(owner);
    const s = await connect(stays);

    const cases: [string, (user: { id: string; token: string }) => Promise<number>][] = [
      ['leave', async (u) => (await api(svc, 'POST', `/api/channels/${channel.id}/leave`, undefined, u.token)).status],
      ['kick', async (u) => (await api(svc, 'DELETE', `/api/channels/${channel.id}/members/${u.id}`, undefined, owner.token)).status],
    ];
    for (const [label, remove] of cases) {
      const gone = await register(svc);
      await joinChannel(svc, gone, channel.invite_code);
      const g = await connect(gone);
      const [markA, markS, markG] = [a.mark(), s.mark(), g.mark()];
      assert.equal(await remove(gone), 204, label);
      for (const c of [a, s]) {
        assert.deepEqual(await c.next('channel:member-left', () => true, 3000, c === a ? markA : markS), { channelId: channel.id, userId: gone.id }, label);
      }
      await settle();
      assert.deepEqual(g.received('channel:member-left', markG), [], label);
      g.close();
    }
  });

  it('tells the channels of a rename once, also members who share no voice room with the renamed user', async () => {
    const owner = await register(svc);
    const member = await register(svc);
    const quiet = await register(svc);
    const stranger = await register(svc);
    const channel = await createChannel(svc, owner, 'Escuadra');
    for (const u of [member, quiet]) await joinChannel(svc, u, channel.invite_code);
    const room = await createRoom(svc, owner, channel.id, 'Puente');
    const a = await connect(owner);
    const b = await connect(member);
    const q = await connect(quiet);
    const x = await connect(stranger);
    for (const c of [a, b]) assert.ok((await c.request('room:join', { roomId: room.id })).rtpCapabilities);
    const newName = `${member.username}_n`;
    assert.equal((await api(svc, 'PATCH', '/api/auth/profile', { username: newName }, member.token)).status, 200);
    const marks = new Map([a, b, q, x].map((c) => [c, c.mark()]));
    b.send('user:profile-updated', { newUsername: newName, avatarUrl: null });
    const expected = { userId: member.id, username: newName, avatarUrl: null };
    // In the room and the channel, or only in the channel; the user's own sockets follow too.
    for (const c of [a, q, b]) assert.deepEqual(await c.next('room:user-updated', () => true, 3000, marks.get(c)), expected);
    await settle();
    for (const c of [a, q, b]) assert.deepEqual(c.received('room:user-updated', marks.get(c)), [expected], 'once each');
    assert.deepEqual(x.received('room:user-updated', marks.get(x)), []);
  });
});
