import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import {
  connectClient, voiceUp, createChannel, createRoom, joinChannel, opusRtpParameters, register, serviceForTests, settle,
  startTestService, type TestService, type TestUser,
} from './helpers.js';

// These tests cycle rooms far faster than a person; the per-user budgets have tests of their own.
const { svc, connect, adopt } = serviceForTests({ ZEFRA_EVENT_BUDGET_SCALE: '1000' });

async function squad(extraMembers = 2) {
  const owner = await register(svc);
  const channel = await createChannel(svc, owner, 'Voz');
  const members: TestUser[] = [];
  for (let i = 0; i < extraMembers; i++) {
    const m = await register(svc);
    await joinChannel(svc, m, channel.invite_code);
    members.push(m);
  }
  const rooms = [
    (await createRoom(svc, owner, channel.id, 'Puente')).id,
    (await createRoom(svc, owner, channel.id, 'Hangar')).id,
  ];
  return { owner, members, channel, rooms };
}

let ssrc = 1000;

/** What a client does after joining: both transports, connected, and optionally a microphone producer. */

describe('voice signalling', () => {
  it('creates transports on the announced address, produces, announces and consumes running consumers', async () => {
    const { owner, members: [b, c], rooms } = await squad(2);
    const a = await connect(owner);
    const bc = await connect(b!);
    const A = await voiceUp(a, rooms[0]!, true);
    const C = await voiceUp(await connect(c!), rooms[1]!, true);
    assert.ok(A.send.iceCandidates.every((c: { ip: string }) => c.ip === '127.0.0.1'));

    const B = await voiceUp(bc, rooms[0]!, false);
    assert.deepEqual(B.join.existingProducers, [{ producerId: A.producerId, userId: owner.id }]);

    const consumed = await bc.request('transport:consume', {
      transportId: B.recv.id, producerId: A.producerId, rtpCapabilities: B.caps, roomId: rooms[0],
    });
    assert.equal(consumed.error, undefined, JSON.stringify(consumed));
    assert.equal(consumed.producerId, A.producerId);
    assert.equal(consumed.kind, 'audio');
    assert.equal(consumed.rtpParameters.codecs[0].mimeType, 'audio/opus');
    const summary = svc.sfu.peerSummary(bc.socket.id!)!;
    assert.deepEqual(summary.consumers, [{ id: consumed.id, producerId: A.producerId, paused: false }], 'delivered running');

    // A later producer is announced to the others, not to its owner.
    const markA = a.mark();
    const B2 = await bc.request('transport:produce', {
      transportId: B.send.id, kind: 'audio', rtpParameters: opusRtpParameters(ssrc++), roomId: rooms[0],
    });
    assert.deepEqual(await a.next('new-producer', () => true, 3000, markA), { producerId: B2.id, userId: b!.id });

    // Consuming one's own producer, a send transport, a foreign room or another room's producer is refused.
    const refusals: [object, string][] = [
      [{ transportId: B.recv.id, producerId: B2.id, rtpCapabilities: B.caps, roomId: rooms[0] }, 'own_producer'],
      [{ transportId: B.send.id, producerId: A.producerId, rtpCapabilities: B.caps, roomId: rooms[0] }, 'unknown_transport'],
      [{ transportId: B.recv.id, producerId: 'nope', rtpCapabilities: B.caps, roomId: rooms[0] }, 'cannot_consume'],
      [{ transportId: B.recv.id, producerId: A.producerId, rtpCapabilities: B.caps, roomId: rooms[1] }, 'not_in_room'],
      [{ transportId: B.recv.id, producerId: C.producerId, rtpCapabilities: B.caps, roomId: rooms[0] }, 'cannot_consume'],
      [{ transportId: B.recv.id, producerId: C.producerId, rtpCapabilities: B.caps, roomId: rooms[1] }, 'not_in_room'],
    ];
    for (const [payload, error] of refusals) assert.deepEqual(await bc.request('transport:consume', payload), { error });

    const ice = await bc.request('transport:restart-ice', { transportId: B.recv.id });
    assert.ok(ice.iceParameters.usernameFragment);
    assert.deepEqual(await a.request('transport:restart-ice', { transportId: B.recv.id }), { error: 'unknown_transport' }, "not someone else's");

    // The producer going away closes the consumers built on it.
    const markB = bc.mark();
    a.send('transport:close', { transportId: A.send.id });
    assert.deepEqual(await bc.next('consumer-closed', () => true, 3000, markB), { consumerId: consumed.id });
    assert.deepEqual(svc.sfu.peerSummary(bc.socket.id!)!.consumers, []);
  });

  it('refuses video and producing on a receive transport, and reports replaced producers', async () => {
    const { owner, rooms } = await squad(0);
    const a = await connect(owner);
    const A = await voiceUp(a, rooms[0]!, true);
    const params = { transportId: A.send.id, rtpParameters: opusRtpParameters(ssrc++), roomId: rooms[0] };
    assert.deepEqual(await a.request('transport:produce', { ...params, kind: 'video' }), { error: 'audio_only' });
    assert.deepEqual(await a.request('transport:produce', { ...params, transportId: A.recv.id, kind: 'audio' }), { error: 'unknown_transport' });
    assert.deepEqual(await a.request('transport:produce', { ...params, kind: 'audio', rtpParameters: { codecs: [] } }), { error: 'produce_failed' });

    const mark = a.mark();
    const again = await a.request('transport:produce', { ...params, kind: 'audio' });
    assert.equal(again.error, undefined);
    assert.deepEqual(await a.next('producer:closed', () => true, 3000, mark), { producerId: A.producerId, reason: 'replaced' });
    assert.equal(svc.sfu.producerOf(a.socket.id!)?.id, again.id, 'one producer per socket');
  });

  it('keeps one transport per direction so a client that forgets to close cannot leak', async () => {
    const { owner, rooms } = await squad(0);
    const a = await connect(owner);
    await a.request('room:join', { roomId: rooms[0] });
    for (let i = 0; i < 5; i++) await a.request('transport:create', { roomId: rooms[0], direction: 'send' });
    assert.equal(svc.sfu.peerSummary(a.socket.id!)!.transports.length, 1);
    assert.deepEqual(await a.request('transport:create', { roomId: rooms[1], direction: 'send' }), { error: 'not_in_room' });
  });
});

describe('whispers', () => {
  it('answers no_producer before a producer exists, then routes the producer to the target room only', async () => {
    const { owner, members: [roomMate, listener], rooms } = await squad(2);
    const w = await connect(owner);
    const mate = await connect(roomMate!);
    const far = await connect(listener!);
    await w.request('room:join', { roomId: rooms[0] });
    const M = await voiceUp(mate, rooms[0]!, false);
    const L = await voiceUp(far, rooms[1]!, false);

    assert.deepEqual(await w.request('whisper:request', { fromRoomId: rooms[0], toRoomId: rooms[1] }), { error: 'no_producer' });
    const send = await w.request('transport:create', { roomId: rooms[0], direction: 'send' });
    const produced = await w.request('transport:produce', { transportId: send.id, kind: 'audio', rtpParameters: opusRtpParameters(ssrc++), roomId: rooms[0] });
    const mateConsumer = await mate.request('transport:consume', { transportId: M.recv.id, producerId: produced.id, rtpCapabilities: M.caps, roomId: rooms[0] });

    const markFar = far.mark();
    const markMate = mate.mark();
    assert.deepEqual(await w.request('whisper:request', { fromRoomId: rooms[0], toRoomId: rooms[1] }), { ok: true });
    const announced = await far.next('new-producer', () => true, 3000, markFar);
    assert.equal(announced.userId, owner.id);
    assert.equal(typeof announced.producerId, 'string');
    assert.deepEqual(await far.next('whisper:incoming', () => true, 3000, markFar),
      { fromUserId: owner.id, fromUsername: owner.username, fromRoomId: rooms[0] });
    const farConsumer = await far.request('transport:consume', { transportId: L.recv.id, producerId: announced.producerId, rtpCapabilities: L.caps, roomId: rooms[1] });
    assert.equal(farConsumer.error, undefined, JSON.stringify(farConsumer));
    assert.equal(svc.sfu.consumerPaused(far.socket.id!, farConsumer.id), false);
    assert.equal(svc.sfu.consumerPaused(mate.socket.id!, mateConsumer.id), true, 'the own room does not hear the whisper');
    await settle();
    assert.equal(mate.received('whisper:incoming', markMate).length, 0);

    assert.deepEqual(await w.request('whisper:stop', { fromRoomId: rooms[0], toRoomId: rooms[1] }), { ok: true });
    assert.deepEqual(await far.next('whisper:stop-consume', () => true, 3000, markFar), { producerId: announced.producerId });
    assert.deepEqual(await far.next('whisper:ended', () => true, 3000, markFar), { fromRoomId: rooms[0] });
    assert.deepEqual(svc.sfu.peerSummary(far.socket.id!)!.consumers, [], 'consumer closed by the service');
    await settle();
    assert.equal(svc.sfu.consumerPaused(mate.socket.id!, mateConsumer.id), false, 'own room hears again');
    assert.equal(far.received('consumer-closed', markFar).length, 0, 'told by whisper:stop-consume instead');
    assert.deepEqual(await w.request('whisper:stop', { fromRoomId: rooms[0], toRoomId: rooms[1] }), { error: 'not_whispering' });
  });

  it('refuses foreign, unknown and same rooms, and ends whispers when the whisperer leaves', async () => {
    const { owner, members: [listener], rooms } = await squad(1);
    const other = await createChannel(svc, owner, 'Otro canal');
    const foreignRoom = (await createRoom(svc, owner, other.id, 'Fuera')).id;
    const w = await connect(owner);
    const far = await connect(listener!);
    await voiceUp(w, rooms[0]!, true);
    await voiceUp(far, rooms[1]!, false);
    const cases: [object, string][] = [
      [{ fromRoomId: rooms[0], toRoomId: foreignRoom }, 'foreign_room'],
      [{ fromRoomId: rooms[0], toRoomId: 'nowhere' }, 'room_not_found'],
      [{ fromRoomId: rooms[0], toRoomId: rooms[0] }, 'same_room'],
      [{ fromRoomId: rooms[1], toRoomId: rooms[0] }, 'not_in_room'],
    ];
    for (const [payload, error] of cases) assert.deepEqual(await w.request('whisper:request', payload), { error }, JSON.stringify(payload));

    const mark = far.mark();
    assert.deepEqual(await w.request('whisper:request', { fromRoomId: rooms[0], toRoomId: rooms[1] }), { ok: true });
    await far.next('whisper:incoming', () => true, 3000, mark);
    await w.request('room:leave', { roomId: rooms[0] });
    assert.deepEqual(await far.next('whisper:ended', () => true, 3000, mark), { fromRoomId: rooms[0] });
    assert.equal(svc.hub.whispers.activeCount(), 0);
  });

  it('reaches someone who enters the target room while the whisper lasts', async () => {
    const { owner, members: [late], rooms } = await squad(1);
    const w = await connect(owner);
    await voiceUp(w, rooms[0]!, true);
    assert.deepEqual(await w.request('whisper:request', { fromRoomId: rooms[0], toRoomId: rooms[1] }), { ok: true });
    const c = await connect(late!);
    const mark = c.mark();
    const L = await voiceUp(c, rooms[1]!, false);
    const incoming = await c.next('new-producer', () => true, 3000, mark);
    await c.next('whisper:incoming', () => true, 3000, mark);
    const consumer = await c.request('transport:consume', { transportId: L.recv.id, producerId: incoming.producerId, rtpCapabilities: L.caps, roomId: rooms[1] });
    assert.equal(consumer.error, undefined, JSON.stringify(consumer));
    await w.request('whisper:stop', { fromRoomId: rooms[0], toRoomId: rooms[1] });
    await c.next('whisper:ended', () => true, 3000, mark);
  });
});

describe('transports per socket', () => {
  // Room for two transports at once (each takes a UDP and a TCP port of the range), kept below the
  // system's ephemeral ports and apart from the range the other services use.
  let narrow: TestService;
  before(async () => {
    narrow = await startTestService({ ZEFRA_RTC_MIN_PORT: '31870', ZEFRA_RTC_MAX_PORT: '31871' });
  });
  after(async () => {
    await narrow.stop();
  });

  it('makes a burst of creates of one direction one at a time, each replacing the last', async () => {
    const owner = await register(narrow);
    const channel = await createChannel(narrow, owner, 'Estrecho');
    const room = (await createRoom(narrow, owner, channel.id, 'Sala')).id;
    const c = await connectClient(narrow, owner);
    adopt(c);
    await c.request('room:join', { roomId: room });
    const burst = await Promise.all(Array.from({ length: 6 }, () => c.request('transport:create', { roomId: room, direction: 'send' })));
    assert.deepEqual(burst.map((t) => t.error), Array(6).fill(undefined), 'never more ports at once than one open and one being made');
    assert.deepEqual(narrow.sfu.peerSummary(c.socket.id!)!.transports, [{ id: burst[5].id, direction: 'send' }], 'the last one stays');
    const recv = await c.request('transport:create', { roomId: room, direction: 'recv' });
    assert.equal(recv.error, undefined, 'the other direction has its own');
    assert.equal((await narrow.sfu.dump()).transports, 2);
  });
});

describe('SFU resources', () => {
  it('closes routers and transports with the rooms: nothing left after 100 join/leave cycles', async () => {
    const { owner, members: [b], rooms } = await squad(1);
    const a = await connect(owner);
    const bc = await connect(b!);
    const base = await svc.sfu.dump();
    for (let i = 0; i < 100; i++) {
      const roomId = rooms[i % 2]!;
      await voiceUp(a, roomId, i % 3 === 0);
      if (i % 10 === 0) {
        await voiceUp(bc, roomId, true);
        const live = await svc.sfu.dump();
        assert.equal(live.workerRouters, base.workerRouters + 1, 'one router for the shared room');
        assert.equal(live.transports, base.transports + 4);
        await bc.request('room:leave', { roomId });
      }
      // Alternate an explicit leave with a switch straight into the other room.
      if (i % 2 === 1) await a.request('room:leave', { roomId });
    }
    await a.request('room:leave', { roomId: rooms[1] });
    await a.request('room:leave', { roomId: rooms[0] });
    await settle(200);
    const end = await svc.sfu.dump();
    assert.deepEqual(end, base, `leak: ${JSON.stringify({ base, end })}`);
  });

  it('drops everything of a socket that disconnects mid-call', async () => {
    const { owner, members: [b], rooms } = await squad(1);
    const base = await svc.sfu.dump();
    const a = await connect(owner);
    const bc = await connect(b!);
    await voiceUp(a, rooms[0]!, true);
    const B = await voiceUp(bc, rooms[0]!, true);
    await bc.request('transport:consume', { transportId: B.recv.id, producerId: svc.sfu.producerOf(a.socket.id!)!.id, rtpCapabilities: B.caps, roomId: rooms[0] });
    assert.equal((await svc.sfu.dump()).consumers, base.consumers + 1);
    a.close();
    bc.close();
    await settle(300);
    assert.deepEqual(await svc.sfu.dump(), base);
  });
});
