import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { Client, createChannel, createRoom, joinChannel, register, serviceForTests, settle, type TestUser } from './helpers.js';

// 40 ports for 8 users: 5 transports a user, 10 an address. A base of its own keeps clear of
// services that other test runs start with the default range.
const base = 47_000 + Math.floor(Math.random() * 2_000);
const { svc, connect, adopt } = serviceForTests({
  ZEFRA_RTC_MIN_PORT: String(base),
  ZEFRA_RTC_MAX_PORT: String(base + 39),
  ZEFRA_RTC_MIN_USERS: '8',
  ZEFRA_SIGNUPS_PER_HOUR: '1000',
});

async function inRoom(user: TestUser, roomId: string, localAddress?: string): Promise<Client> {
  let c: Client;
  if (localAddress) {
    c = new Client(svc.url, user.token, { localAddress });
    adopt(c);
    await c.connected();
  } else {
    c = await connect(user);
  }
  assert.equal((await c.request('room:join', { roomId })).error, undefined);
  return c;
}

const create = async (c: Client, roomId: string, direction: 'send' | 'recv') => (await c.request('transport:create', { roomId, direction })).error;

describe('media ports shared per user and per client address', () => {
  it('stops a user at their share and an address at its share with sfu_busy, and gives ports back on leaving', async () => {
    assert.deepEqual(svc.sfu.ports.shares, { total: 40, perUser: 5, perAddress: 10 });
    const [a, b, c, d] = [await register(svc), await register(svc), await register(svc), await register(svc)];
    const channel = await createChannel(svc, a, 'Puertos');
    for (const u of [b, c, d]) await joinChannel(svc, u, channel.invite_code);
    const roomId = (await createRoom(svc, a, channel.id, 'Puente')).id;

    // A user at the connection limit cannot take more than their share, however many sockets.
    const aSockets = [await inRoom(a, roomId), await inRoom(a, roomId), await inRoom(a, roomId)];
    const aAnswers: (string | undefined)[] = [];
    for (const s of aSockets) for (const dir of ['send', 'recv'] as const) aAnswers.push(await create(s, roomId, dir));
    assert.deepEqual(aAnswers, [undefined, undefined, undefined, undefined, undefined, 'sfu_busy']);

    const bSockets = [await inRoom(b, roomId), await inRoom(b, roomId), await inRoom(b, roomId)];
    const bAnswers: (string | undefined)[] = [];
    for (const s of bSockets) for (const dir of ['send', 'recv'] as const) bAnswers.push(await create(s, roomId, dir));
    assert.deepEqual(bAnswers, [undefined, undefined, undefined, undefined, undefined, 'sfu_busy']);

    // Two users on 127.0.0.1 filled that address's share; a third there is refused, one elsewhere is not.
    const cHere = await inRoom(c, roomId);
    assert.equal(await create(cHere, roomId, 'send'), 'sfu_busy');
    const dElsewhere = await inRoom(d, roomId, '127.0.0.2');
    assert.deepEqual([await create(dElsewhere, roomId, 'send'), await create(dElsewhere, roomId, 'recv')], [undefined, undefined]);
    // A replacement of a transport of the same direction holds no more ports than before.
    assert.equal(await create(dElsewhere, roomId, 'send'), undefined);
    assert.deepEqual(svc.sfu.ports.heldBy({ userId: d.id, address: '127.0.0.2' }), { user: 2, address: 2, total: 12 });
    assert.equal((await svc.sfu.dump()).transports, 12, 'the worker holds exactly the counted transports');

    // One of A's sockets goes: its two transports give their ports back to A and to the address.
    aSockets[0]!.close();
    for (let i = 0; i < 200 && svc.sfu.ports.heldBy({ userId: a.id, address: '127.0.0.1' }).user > 3; i++) await settle(10);
    assert.equal(await create(aSockets[2]!, roomId, 'recv'), undefined);
    assert.equal(await create(cHere, roomId, 'send'), undefined);
  });
});
