import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, symlinkSync, unlinkSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { PassThrough } from 'node:stream';
import { after, before, describe, it } from 'node:test';
import { defaultWorkerBin } from '../src/config.js';
import { restartDelayMs, Sfu, SfuError, type SfuEvents } from '../src/sfu/sfu.js';
import {
  api, Client, clientDtls, voiceUp, createChannel, createRoom, joinChannel, opusRtpParameters, register, settle, startTestService,
  type Payload, type TestService, type TestUser,
} from './helpers.js';

// Every worker of this file starts through a link of its own to the built worker: taking the link
// away makes a restart fail without touching the binary that other test runs share. mediasoup reads
// the path once per process, so the service below uses the link too.
const linkDir = mkdtempSync(join(tmpdir(), 'zefra-sfu-worker-'));
const workerLink = join(linkDir, 'mediasoup-worker');
const builtWorker = process.env.MEDIASOUP_WORKER_BIN || defaultWorkerBin(process.env);
symlinkSync(builtWorker, workerLink);
const restoreLink = () => {
  try {
    symlinkSync(builtWorker, workerLink);
  } catch (err) {
    if ((err as NodeJS.ErrnoException).code !== 'EEXIST') throw err;
  }
};
after(() => rmSync(linkDir, { recursive: true, force: true }));

async function waitFor<T>(what: string, probe: () => T | undefined | false, timeoutMs = 8000): Promise<T> {
  const until = Date.now() + timeoutMs;
  for (;;) {
    const value = probe();
    if (value) return value;
    if (Date.now() > until) throw new Error(`timed out waiting for ${what}`);
    await settle(10);
  }
}

const isAlive = (pid: number) => {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
};

let ssrc = 7000;

describe('the service when its SFU worker dies', () => {
  let svc: TestService;
  const logLines: Payload[] = [];
  const clients: Client[] = [];

  before(async () => {
    const logStream = new PassThrough();
    logStream.on('data', (d) => logLines.push(...d.toString().split('\n').filter(Boolean).map((l: string) => JSON.parse(l))));
    svc = await startTestService(
      { MEDIASOUP_WORKER_BIN: workerLink, ZEFRA_LOG_LEVEL: 'warn', ZEFRA_EVENT_BUDGET_SCALE: '1000' },
      { logStream },
    );
  });
  after(async () => {
    for (const c of clients) c.close();
    await svc?.stop();
  });

  /** A client that reconnects by itself, as the interface's does. */
  async function open(user: TestUser, transports?: string[]): Promise<Client> {
    const c = new Client(svc.url, user.token, { reconnect: true, ...(transports ? { transports } : {}) });
    clients.push(c);
    await c.connected();
    return c;
  }


  async function consume(c: Client, roomId: string, side: Awaited<ReturnType<typeof voiceUp>>, producerId: string) {
    const consumed = await c.request('transport:consume', { transportId: side.recv.id, producerId, rtpCapabilities: side.caps, roomId });
    assert.equal(consumed.error, undefined, JSON.stringify(consumed));
    assert.equal(consumed.producerId, producerId);
    return consumed;
  }

  /** Resolves with the disconnect reason and then the next connection of the client. */
  function dropAndReturn(c: Client): { reason: Promise<string>; back: Promise<string> } {
    const reason = new Promise<string>((resolve) => c.socket.once('disconnect', (r) => resolve(r)));
    const back = reason.then(() => new Promise<string>((resolve) => c.socket.once('connect', () => resolve(c.socket.id!))));
    return { reason, back };
  }

  it('keeps running, reconnects the voice rooms\' clients and lets them talk again on a new worker, twice', async () => {
    const owner = await register(svc);
    const channel = await createChannel(svc, owner, 'Noche larga');
    const others: TestUser[] = [];
    for (let i = 0; i < 3; i++) {
      const u = await register(svc);
      await joinChannel(svc, u, channel.invite_code);
      others.push(u);
    }
    const [mate, far, watcher] = others as [TestUser, TestUser, TestUser];
    const bridge = (await createRoom(svc, owner, channel.id, 'Puente')).id;
    const hangar = (await createRoom(svc, owner, channel.id, 'Hangar')).id;

    const a = await open(owner);
    // The interface starts with long-polling; that path must carry the close as well.
    const b = await open(mate, ['polling', 'websocket']);
    const d = await open(far);
    const o = await open(watcher); // a member outside every voice room
    const watcherSocket = o.socket.id;
    let watcherDrops = 0;
    o.socket.on('disconnect', () => watcherDrops++);

    // Two talkers hearing each other, a listener elsewhere hearing a whisper, a marked chip.
    const A = await voiceUp(a, bridge, true);
    const B = await voiceUp(b, bridge, true);
    await consume(a, bridge, A, B.producerId!);
    await consume(b, bridge, B, A.producerId!);
    await voiceUp(d, hangar, false);
    const markD = d.mark();
    assert.deepEqual(await a.request('whisper:request', { fromRoomId: bridge, toRoomId: hangar }), { ok: true });
    await d.next('whisper:incoming', () => true, 3000, markD);
    a.send('user:voice-state', { roomId: bridge, muted: true, deafened: false });
    await waitFor('the mute mark', () => svc.hub.occupancy.voiceStateOf(owner.id).muted);
    const holders = [owner, mate, far].map((u) => ({ userId: u.id, address: '127.0.0.1' }));
    assert.equal(svc.sfu.ports.heldBy(holders[0]!).total, 6);

    const pids: number[] = [svc.sfu.workerPid!];
    for (let round = 1; round <= 2; round++) {
      const oldPid = pids[pids.length - 1]!;
      const oldSockets = [a, b, d].map((c) => c.socket.id!);
      const drops = [a, b, d].map(dropAndReturn);
      const markO = o.mark();
      const seenLogs = logLines.length;

      process.kill(oldPid, 'SIGKILL');

      // The service's own close, not a server-side disconnect: socket.io-client retries it.
      assert.deepEqual(await Promise.all(drops.map((x) => x.reason)), ['transport close', 'transport close', 'transport close'], `round ${round}`);
      const newPid = await waitFor('a new worker', () => svc.sfu.workerPid !== oldPid && svc.sfu.workerPid);
      assert.ok(!isAlive(oldPid), 'the old worker is gone');
      pids.push(newPid);
      // Nothing of the dead worker is counted any more: no peers, routers or ports.
      assert.equal(svc.sfu.ports.heldBy(holders[0]!).total, 0, 'every media port came back');
      assert.equal((await api(svc, 'GET', '/api/health')).status, 200);

      // The disconnects ran: each user left their room (the watcher sees both rooms empty) and the whisper ended.
      const emptied = await o.next('channels:status', (p) => p[bridge]?.members.length === 0 && p[hangar]?.members.length === 0, 5000, markO);
      assert.ok(emptied);
      await waitFor('the rooms to empty', () => svc.hub.occupancy.occupiedRooms().length === 0 || undefined);
      assert.equal(svc.hub.whispers.activeCount(), 0, 'no whisper of a dead producer survives');
      assert.equal(svc.hub.occupancy.voiceStateOf(owner.id).muted, false, 'the mark went with the stay');

      // socket.io-client reconnects on its own; the client then joins its room again, as the interface does.
      const back = await Promise.all(drops.map((x) => x.back));
      for (const [i, id] of back.entries()) assert.notEqual(id, oldSockets[i], 'a new connection');
      const A2 = await voiceUp(a, bridge, true);
      const B2 = await voiceUp(b, bridge, true);
      assert.deepEqual(B2.join.existingProducers, [{ producerId: A2.producerId, userId: owner.id }], 'only the new producer');
      const aHearsB = await consume(a, bridge, A2, B2.producerId!);
      const bHearsA = await consume(b, bridge, B2, A2.producerId!);
      await voiceUp(d, hangar, false);
      assert.deepEqual(svc.sfu.peerSummary(a.socket.id!)!.consumers, [{ id: aHearsB.id, producerId: B2.producerId, paused: false }]);
      assert.deepEqual(svc.sfu.peerSummary(b.socket.id!)!.consumers, [{ id: bHearsA.id, producerId: A2.producerId, paused: false }]);
      const live = await svc.sfu.dump();
      assert.deepEqual(
        { routers: live.workerRouters, peers: live.peers, transports: live.transports, producers: live.producers, consumers: live.consumers },
        { routers: 2, peers: 3, transports: 6, producers: 2, consumers: 2 },
        'everything lives on the new worker',
      );
      for (const old of oldSockets) assert.equal(svc.sfu.peerSummary(old), undefined);

      // Each user once, on their new socket only: no ghost of the old connection.
      assert.deepEqual(svc.hub.occupancy.socketsIn(bridge).sort(), [a.socket.id!, b.socket.id!].sort());
      assert.deepEqual(svc.hub.occupancy.socketsIn(hangar), [d.socket.id!]);
      const status = await o.next('channels:status', (p) => p[bridge]?.members.length === 2 && p[hangar]?.members.length === 1, 5000, markO);
      assert.deepEqual(status[bridge].members.map((m: Payload) => m.userId).sort(), [owner.id, mate.id].sort());
      assert.deepEqual(status[hangar].members.map((m: Payload) => m.userId), [far.id]);

      const lines = logLines.slice(seenLogs);
      assert.ok(lines.some((l) => l.level === 40 && l.msg === 'mediasoup worker died; rooms move to a new worker' && l.pid === oldPid));
      const replaced = lines.find((l) => l.msg === 'mediasoup worker replaced; voice clients rejoin');
      assert.deepEqual({ level: replaced?.level, oldPid: replaced?.oldPid, newPid: replaced?.newPid, reconnecting: replaced?.reconnecting },
        { level: 40, oldPid, newPid, reconnecting: 3 });
      assert.equal(lines.filter((l) => l.level >= 50).length, 0, JSON.stringify(lines.filter((l) => l.level >= 50)));
    }
    assert.equal(new Set(pids).size, 3, 'a worker of its own each time');
    assert.equal(o.socket.id, watcherSocket, 'a connection outside voice rooms stays as it is');
    assert.equal(watcherDrops, 0);
  });
});

/** Records the Sfu's events in order. */
function eventLog() {
  const seen: { kind: keyof SfuEvents; args: unknown[] }[] = [];
  const record = (kind: keyof SfuEvents) => (...args: unknown[]) => {
    seen.push({ kind, args });
  };
  const events: SfuEvents = {
    consumerClosed: record('consumerClosed'),
    producerClosed: record('producerClosed'),
    workerDied: record('workerDied'),
    workerRestartFailed: record('workerRestartFailed'),
    workerReplaced: record('workerReplaced'),
  };
  const of = (kind: keyof SfuEvents, since = 0) => seen.slice(since).filter((e) => e.kind === kind).map((e) => e.args);
  return { events, seen, of };
}

const startSfu = (events: SfuEvents) => Sfu.start({
  workerBin: workerLink, listenIp: '127.0.0.1', announcedIp: '127.0.0.1', minPort: 40000, maxPort: 44999, workerWaitMs: 1500,
}, events);

const isUnavailable = (err: unknown) => err instanceof SfuError && err.code === 'sfu_unavailable';

describe('the Sfu across the death of its worker', () => {
  const log = eventLog();
  let sfu: Sfu;
  before(async () => {
    sfu = await startSfu(log.events);
  });
  after(async () => {
    restoreLink();
    await sfu?.close();
  });

  const u1 = { userId: 'u1', address: 'a1' };
  const u2 = { userId: 'u2', address: 'a2' };

  it('forgets every room, peer, transport and port of the dead worker, and joins again on the new one', async () => {
    const caps = await sfu.join('p1', 'r1');
    await sfu.join('p2', 'r1');
    await sfu.join('p3', 'r2');
    const send1 = await sfu.createTransport('p1', 'r1', 'send', u1);
    await sfu.createTransport('p1', 'r1', 'recv', u1);
    const send2 = await sfu.createTransport('p2', 'r1', 'send', u2);
    const recv2 = await sfu.createTransport('p2', 'r1', 'recv', u2);
    await sfu.connectTransport('p1', send1.id, clientDtls as never);
    const produced = await sfu.produce('p1', 'r1', send1.id, 'audio', opusRtpParameters(ssrc++) as never);
    await sfu.produce('p2', 'r1', send2.id, 'audio', opusRtpParameters(ssrc++) as never);
    await sfu.consume('p2', 'r1', recv2.id, produced.id, caps);
    await sfu.setSilencedInOwnRoom('p1', produced.id, true);
    assert.ok(await sfu.pipe(produced.id, 'r1', 'r2'), 'a whisper pipe between the rooms');
    assert.deepEqual(sfu.ports.heldBy(u1), { user: 2, address: 2, total: 4 });

    const oldPid = sfu.workerPid!;
    const since = log.seen.length;
    process.kill(oldPid, 'SIGKILL');
    // Asked before the death is noticed: the router is made again on the next worker.
    const racing = sfu.join('p4', 'r4');
    const [fromPid, toPid, peers] = await waitFor('the replacement', () => log.of('workerReplaced', since)[0]) as [number, number, string[]];
    assert.equal(fromPid, oldPid);
    assert.notEqual(toPid, oldPid);
    assert.equal(sfu.workerPid, toPid);
    assert.deepEqual([...peers].sort(), ['p1', 'p2', 'p3']);
    const died = log.of('workerDied', since);
    assert.equal(died.length, 1);
    assert.ok(died[0]![0] instanceof Error);
    assert.equal(died[0]![1], oldPid);
    assert.deepEqual(log.of('consumerClosed', since), [], 'nobody is told of each consumer: their peers join again');
    assert.deepEqual(log.of('producerClosed', since), []);

    for (const holder of [u1, u2]) assert.deepEqual(sfu.ports.heldBy(holder), { user: 0, address: 0, total: 0 });
    for (const peer of ['p1', 'p2', 'p3']) {
      assert.equal(sfu.roomOf(peer), undefined);
      assert.equal(sfu.peerSummary(peer), undefined);
      assert.equal(sfu.producerOf(peer), undefined);
    }
    assert.deepEqual(sfu.producersIn('r1'), []);
    assert.equal(sfu.hasRouter('r1'), false);
    // What a departing socket still does after the death finds nothing to close, and throws nothing.
    sfu.closeTransport('p1', send1.id);
    sfu.leave('p1');
    sfu.closeRoomIfEmpty('r1');
    await assert.rejects(sfu.createTransport('p2', 'r1', 'send', u2), (e) => e instanceof SfuError && e.code === 'not_in_room');

    assert.ok((await racing).codecs?.length, 'the racing join landed on the new worker');
    assert.equal(sfu.roomOf('p4'), 'r4');
    await sfu.join('p1', 'r1');
    const again = await sfu.createTransport('p1', 'r1', 'send', u1);
    await sfu.produce('p1', 'r1', again.id, 'audio', opusRtpParameters(ssrc++) as never);
    assert.deepEqual(sfu.ports.heldBy(u1), { user: 1, address: 1, total: 1 });
    assert.deepEqual(await sfu.dump(), { workerRouters: 2, rooms: 2, peers: 2, transports: 1, producers: 1, consumers: 0 });
    assert.ok(!isAlive(oldPid));
  });

  it('keeps trying to start a worker, failing joins with sfu_unavailable meanwhile, and lets a waiting join in', async () => {
    sfu.leave('p4');
    const oldPid = sfu.workerPid!;
    const since = log.seen.length;
    unlinkSync(workerLink);
    try {
      process.kill(oldPid, 'SIGKILL');
      await waitFor('a failed start', () => log.of('workerRestartFailed', since).length > 0);
      assert.equal(sfu.workerPid, undefined);
      assert.deepEqual(await sfu.dump(), { workerRouters: 0, rooms: 0, peers: 0, transports: 0, producers: 0, consumers: 0 });
      // No worker within the wait: a clear refusal the client can retry, not a hang.
      const began = Date.now();
      await assert.rejects(sfu.join('p5', 'r1'), isUnavailable);
      assert.ok(Date.now() - began >= 1400, 'it waited for a worker first');
      assert.equal(sfu.roomOf('p5'), undefined);
    } finally {
      restoreLink();
    }
    const waiting = sfu.join('p5', 'r1');
    const replaced = await waitFor('the replacement', () => log.of('workerReplaced', since)[0]);
    assert.ok((await waiting).codecs?.length);
    assert.equal(sfu.roomOf('p5'), 'r1');
    assert.deepEqual(replaced, [oldPid, sfu.workerPid, ['p1']]);

    const failures = log.of('workerRestartFailed', since);
    assert.ok(failures.length >= 3, `${failures.length} failed starts`);
    failures.forEach(([err, attempt, retryInMs], i) => {
      assert.ok(err instanceof Error);
      assert.equal(attempt, i + 1, 'attempts counted one by one');
      assert.equal(retryInMs, restartDelayMs(i + 1));
    });
    assert.deepEqual(sfu.ports.heldBy(u1).total, 0);
  });

  it('waits longer after each failed start, up to five seconds', () => {
    assert.deepEqual([1, 2, 3, 4, 5, 6, 7, 50].map(restartDelayMs), [250, 500, 1000, 2000, 4000, 5000, 5000, 5000]);
  });

  it('stops restarting once closed, and refuses joins from then on', async () => {
    const own = eventLog();
    const doomed = await startSfu(own.events);
    const pid = doomed.workerPid!;
    unlinkSync(workerLink);
    try {
      process.kill(pid, 'SIGKILL');
      await waitFor('a failed start', () => own.of('workerRestartFailed').length > 0);
      const waiting = doomed.join('late', 'r1');
      await doomed.close();
      await assert.rejects(waiting, isUnavailable);
    } finally {
      restoreLink();
    }
    await settle(700);
    assert.deepEqual(own.of('workerReplaced'), []);
    assert.equal(doomed.workerPid, undefined);
    await assert.rejects(doomed.join('later', 'r1'), isUnavailable);
  });
});
