import { randomUUID } from 'node:crypto';
import type { types } from 'mediasoup';
import { PortBudget, portShares, type Holder } from './port-budget.js';

type Router = types.Router;
type WebRtcTransport = types.WebRtcTransport;
type Producer = types.Producer;
type Consumer = types.Consumer;
type Worker = types.Worker;

export type Direction = 'send' | 'recv';

export interface SfuOptions {
  workerBin: string;
  listenIp: string;
  announcedIp: string;
  minPort: number;
  maxPort: number;
  /** Users the port range serves at least (each holds at most its share); 1 lets one user take it all. */
  minUsers?: number;
  /** Transports one user can ever need. */
  mostPerUser?: number;
  logLevel?: 'debug' | 'warn' | 'error' | 'none';
  /**
   * How long a join waits for a worker while a dead one is being replaced; after that it fails
   * with `sfu_unavailable` (the client may try again). 10 s unless set.
   */
  workerWaitMs?: number;
}

export interface SfuEvents {
  /** A consumer went away because its producer did (not because its owner asked). */
  consumerClosed(peerId: string, consumerId: string): void;
  /** The service closed a peer's producer without the peer asking. */
  producerClosed(peerId: string, producerId: string, reason: string): void;
  /**
   * The worker died. Everything of it is forgotten (its peers must join again) and a new worker
   * is being started with the same options.
   */
  workerDied(error: Error, pid: number): void;
  /** Starting the new worker failed; it is tried again in `retryInMs`. */
  workerRestartFailed(error: Error, attempt: number, retryInMs: number): void;
  /** A new worker took the dead one's place; `peerIds` were in rooms of the dead one. */
  workerReplaced(oldPid: number, newPid: number, peerIds: string[]): void;
}

/** Waits between failed starts of a replacement worker: 250 ms, doubling, at most 5 s. */
export function restartDelayMs(attempt: number): number {
  return Math.min(5000, 250 * 2 ** Math.max(0, attempt - 1));
}

/** One audio codec for every room: Opus at 48 kHz, stereo-capable. */
export const MEDIA_CODECS: types.RtpCodecCapability[] = [
  { kind: 'audio', mimeType: 'audio/opus', clockRate: 48000, channels: 2 },
];

export class SfuError extends Error {
  constructor(public code: string, message = code) {
    super(message);
  }
}

interface Peer {
  id: string;
  roomId: string;
  transports: Map<string, { transport: WebRtcTransport; direction: Direction }>;
  producer?: Producer;
  consumers: Map<string, Consumer>;
}

interface Room {
  router: Router;
  peers: Set<string>;
}

export interface Pipe {
  pipeProducer: Producer;
  pipeConsumer: Consumer;
}

/**
 * Rooms, peers (one per realtime socket), their transports, the single producer of each peer and
 * its consumers. A room's router lives while the room has peers.
 */
export class Sfu {
  private rooms = new Map<string, Room>();
  private pendingRouters = new Map<string, Promise<Router>>();
  private peers = new Map<string, Peer>();
  /** Producers whose own room must not hear them (their owner is whispering elsewhere). */
  private silencedInOwnRoom = new Set<string>();
  /** Each WebRTC transport holds ports of the range until it closes. */
  readonly ports: PortBudget;

  /** Undefined while a dead worker is being replaced. */
  private worker: Worker | undefined;
  /** Joins waiting for the replacement worker: called with it, or with nothing when the SFU closes. */
  private workerWaiters = new Set<(worker?: Worker) => void>();
  private closed = false;
  /** Cuts short the pause between two failed starts when the SFU closes. */
  private wakeRestart?: () => void;

  private constructor(
    worker: Worker,
    private opts: SfuOptions,
    private events: SfuEvents,
    private spawnWorker: () => Promise<Worker>,
  ) {
    this.ports = new PortBudget(portShares(opts.minPort, opts.maxPort, opts.minUsers ?? 1, opts.mostPerUser ?? Infinity));
    this.adopt(worker);
  }

  static async start(opts: SfuOptions, events: SfuEvents): Promise<Sfu> {
    process.env.MEDIASOUP_WORKER_BIN = opts.workerBin;
    // Loaded late: mediasoup reads MEDIASOUP_WORKER_BIN when its module is first evaluated.
    const mediasoup = await import('mediasoup');
    const spawn = () => mediasoup.createWorker({
      logLevel: opts.logLevel ?? 'warn',
      rtcMinPort: opts.minPort,
      rtcMaxPort: opts.maxPort,
    });
    return new Sfu(await spawn(), opts, events, spawn);
  }

  async close(): Promise<void> {
    this.closed = true;
    this.wakeRestart?.();
    for (const waiter of [...this.workerWaiters]) waiter();
    for (const peerId of [...this.peers.keys()]) this.leave(peerId);
    this.worker?.close();
  }

  /** The current worker's process id; undefined while a dead one is being replaced. */
  get workerPid(): number | undefined {
    return this.worker?.pid;
  }

  private adopt(worker: Worker): void {
    this.worker = worker;
    worker.on('died', (err: Error) => this.workerDied(worker, err));
  }

  /**
   * mediasoup has already closed every router, transport, producer and consumer of the dead
   * worker, and each transport gave its ports back as it closed: only this bookkeeping is left.
   * Routers still being made wait for the next worker (see makeRouter).
   */
  private workerDied(worker: Worker, err: Error): void {
    if (worker !== this.worker) return;
    const pid = worker.pid;
    const peerIds = [...this.peers.keys()];
    this.worker = undefined;
    this.rooms.clear();
    this.peers.clear();
    this.silencedInOwnRoom.clear();
    this.events.workerDied(err, pid);
    if (!this.closed) void this.replaceWorker(pid, peerIds);
  }

  private async replaceWorker(oldPid: number, peerIds: string[]): Promise<void> {
    for (let attempt = 1; !this.closed; attempt++) {
      let worker: Worker;
      try {
        worker = await this.spawnWorker();
      } catch (err) {
        const retryInMs = restartDelayMs(attempt);
        this.events.workerRestartFailed(err as Error, attempt, retryInMs);
        await new Promise<void>((resolve) => {
          const timer = setTimeout(resolve, retryInMs);
          this.wakeRestart = () => {
            clearTimeout(timer);
            resolve();
          };
        });
        this.wakeRestart = undefined;
        continue;
      }
      if (this.closed) {
        worker.close();
        return;
      }
      this.adopt(worker);
      // The waiting joins go on once this turn ends, after the service has heard of the change.
      for (const waiter of [...this.workerWaiters]) waiter(worker);
      this.events.workerReplaced(oldPid, worker.pid, peerIds);
      return;
    }
  }

  /** The live worker, or the replacement of a dead one within `workerWaitMs`. */
  private liveWorker(): Promise<Worker> {
    if (this.worker && !this.worker.closed) return Promise.resolve(this.worker);
    if (this.closed) return Promise.reject(new SfuError('sfu_unavailable', 'the SFU is closed'));
    return new Promise((resolve, reject) => {
      const waiter = (worker?: Worker) => {
        clearTimeout(timer);
        this.workerWaiters.delete(waiter);
        if (worker) resolve(worker);
        else reject(new SfuError('sfu_unavailable', 'the SFU is closed'));
      };
      const timer = setTimeout(() => {
        this.workerWaiters.delete(waiter);
        reject(new SfuError('sfu_unavailable', 'no media worker: the last one died and no new one has started yet'));
      }, this.opts.workerWaitMs ?? 10_000);
      this.workerWaiters.add(waiter);
    });
  }

  /** A router on the live worker; one being made when its worker dies is made again on the next. */
  private async makeRouter(roomId: string): Promise<Router> {
    for (;;) {
      const worker = await this.liveWorker();
      let router: Router;
      try {
        router = await worker.createRouter({ mediaCodecs: MEDIA_CODECS });
      } catch (err) {
        if (worker === this.worker && !worker.closed) throw err;
        continue;
      }
      if (worker !== this.worker || router.closed) continue;
      this.rooms.set(roomId, { router, peers: new Set() });
      return router;
    }
  }

  private async routerFor(roomId: string): Promise<Router> {
    for (;;) {
      const room = this.rooms.get(roomId);
      if (room && !room.router.closed) return room.router;
      let pending = this.pendingRouters.get(roomId);
      if (!pending) {
        const made = this.makeRouter(roomId);
        pending = made;
        this.pendingRouters.set(roomId, made);
        const forget = () => {
          if (this.pendingRouters.get(roomId) === made) this.pendingRouters.delete(roomId);
        };
        made.then(forget, forget);
      }
      await pending;
    }
  }

  /** Puts a peer into a room (leaving any other first) and answers the room's RTP capabilities. */
  async join(peerId: string, roomId: string): Promise<types.RtpCapabilities> {
    if (this.peers.has(peerId)) this.leave(peerId);
    for (;;) {
      await this.routerFor(roomId);
      // Another peer's leave may have closed a still-empty router while this one waited.
      const room = this.rooms.get(roomId);
      if (!room || room.router.closed) continue;
      if (this.peers.has(peerId)) {
        this.leave(peerId);
        continue;
      }
      room.peers.add(peerId);
      this.peers.set(peerId, { id: peerId, roomId, transports: new Map(), consumers: new Map() });
      return room.router.rtpCapabilities;
    }
  }

  /** Closes everything of the peer; the room's router goes when its last peer does. */
  leave(peerId: string): void {
    const peer = this.peers.get(peerId);
    if (!peer) return;
    this.peers.delete(peerId);
    for (const { transport } of peer.transports.values()) transport.close();
    if (peer.producer) this.silencedInOwnRoom.delete(peer.producer.id);
    const room = this.rooms.get(peer.roomId);
    if (room) {
      room.peers.delete(peerId);
      this.closeRoomIfEmpty(peer.roomId);
    }
  }

  closeRoomIfEmpty(roomId: string): void {
    const room = this.rooms.get(roomId);
    if (room && room.peers.size === 0) {
      this.rooms.delete(roomId);
      room.router.close();
    }
  }

  rtpCapabilitiesOf(roomId: string): types.RtpCapabilities | undefined {
    return this.rooms.get(roomId)?.router.rtpCapabilities;
  }

  roomOf(peerId: string): string | undefined {
    return this.peers.get(peerId)?.roomId;
  }

  hasRouter(roomId: string): boolean {
    return this.rooms.has(roomId);
  }

  private peer(peerId: string, roomId?: string): Peer {
    const peer = this.peers.get(peerId);
    if (!peer || (roomId !== undefined && peer.roomId !== roomId)) throw new SfuError('not_in_room');
    return peer;
  }

  private transportOf(peer: Peer, transportId: string, direction?: Direction): WebRtcTransport {
    const entry = peer.transports.get(transportId);
    if (!entry || (direction && entry.direction !== direction)) throw new SfuError('unknown_transport');
    return entry.transport;
  }

  /** `holder` is who the transport's ports are counted against (see port-budget.ts). */
  async createTransport(peerId: string, roomId: string, direction: Direction, holder: Holder) {
    const peer = this.peer(peerId, roomId);
    const router = this.rooms.get(roomId)!.router;
    // One transport per direction: a new one replaces the old, so a client that forgets to close
    // cannot leak. The old one goes first, so its ports count for the new one.
    for (const [id, entry] of peer.transports) {
      if (entry.direction === direction) this.closeTransport(peerId, id);
    }
    const refused = this.ports.take(holder);
    if (refused) throw new SfuError('sfu_busy', `media ports: the ${refused}'s share is in use`);
    let transport: WebRtcTransport;
    try {
      transport = await router.createWebRtcTransport({
        listenIps: [{ ip: this.opts.listenIp, announcedIp: this.opts.announcedIp }],
        enableUdp: true,
        enableTcp: true,
        preferUdp: true,
        initialAvailableOutgoingBitrate: 600_000,
        appData: { peerId, direction },
      });
    } catch (err) {
      this.ports.release(holder);
      // Ports held outside these shares (whisper pipes, other programs) can still fill the range.
      if (/no more available ports/.test((err as Error).message)) throw new SfuError('sfu_busy', (err as Error).message);
      if (router.closed) throw new SfuError('sfu_unavailable', 'the media worker went away while the transport was made');
      throw err;
    }
    // Closed by anyone (the peer, a replacement, its router, its worker's death), it gives its ports back.
    if (transport.closed) this.ports.release(holder);
    else transport.observer.once('close', () => this.ports.release(holder));
    // The peer may have left while the worker answered.
    if (this.peers.get(peerId) !== peer) {
      transport.close();
      throw new SfuError('not_in_room');
    }
    peer.transports.set(transport.id, { transport, direction });
    return {
      id: transport.id,
      iceParameters: transport.iceParameters,
      iceCandidates: transport.iceCandidates,
      dtlsParameters: transport.dtlsParameters,
    };
  }

  async connectTransport(peerId: string, transportId: string, dtlsParameters: types.DtlsParameters): Promise<void> {
    const transport = this.transportOf(this.peer(peerId), transportId);
    try {
      await transport.connect({ dtlsParameters });
    } catch (err) {
      throw new SfuError('connect_failed', (err as Error).message);
    }
  }

  async restartIce(peerId: string, transportId: string): Promise<types.IceParameters> {
    const transport = this.transportOf(this.peer(peerId), transportId);
    return transport.restartIce();
  }

  closeTransport(peerId: string, transportId: string): void {
    const peer = this.peers.get(peerId);
    const entry = peer?.transports.get(transportId);
    if (!peer || !entry) return;
    peer.transports.delete(transportId);
    entry.transport.close();
  }

  async produce(peerId: string, roomId: string, transportId: string, kind: types.MediaKind, rtpParameters: types.RtpParameters) {
    const peer = this.peer(peerId, roomId);
    const transport = this.transportOf(peer, transportId, 'send');
    if (kind !== 'audio') throw new SfuError('audio_only');
    let producer: Producer;
    try {
      producer = await transport.produce({ kind, rtpParameters, appData: { peerId } });
    } catch (err) {
      throw new SfuError('produce_failed', (err as Error).message);
    }
    if (this.peers.get(peerId) !== peer || transport.closed) {
      producer.close();
      throw new SfuError('not_in_room');
    }
    const previous = peer.producer;
    peer.producer = producer;
    producer.on('transportclose', () => {
      if (peer.producer === producer) peer.producer = undefined;
    });
    if (previous && !previous.closed) {
      previous.close();
      this.silencedInOwnRoom.delete(previous.id);
      this.events.producerClosed(peerId, previous.id, 'replaced');
    }
    return producer;
  }

  producerOf(peerId: string): Producer | undefined {
    const producer = this.peers.get(peerId)?.producer;
    return producer && !producer.closed ? producer : undefined;
  }

  /** Producers of the room's peers, for a newcomer to consume. */
  producersIn(roomId: string): { peerId: string; producerId: string }[] {
    const room = this.rooms.get(roomId);
    if (!room) return [];
    const out: { peerId: string; producerId: string }[] = [];
    for (const id of room.peers) {
      const producer = this.producerOf(id);
      if (producer) out.push({ peerId: id, producerId: producer.id });
    }
    return out;
  }

  async consume(peerId: string, roomId: string, transportId: string, producerId: string, rtpCapabilities: types.RtpCapabilities) {
    const peer = this.peer(peerId, roomId);
    const transport = this.transportOf(peer, transportId, 'recv');
    const router = this.rooms.get(roomId)!.router;
    if (peer.producer?.id === producerId) throw new SfuError('own_producer');
    if (!router.canConsume({ producerId, rtpCapabilities })) throw new SfuError('cannot_consume');
    let consumer: Consumer;
    try {
      consumer = await transport.consume({ producerId, rtpCapabilities, paused: false, appData: { peerId } });
    } catch (err) {
      throw new SfuError('consume_failed', (err as Error).message);
    }
    if (this.peers.get(peerId) !== peer || transport.closed) {
      consumer.close();
      throw new SfuError('not_in_room');
    }
    // A retried consume of the same producer replaces the earlier consumer.
    for (const [id, other] of peer.consumers) {
      if (other.producerId === producerId) {
        peer.consumers.delete(id);
        other.close();
        this.events.consumerClosed(peerId, id);
      }
    }
    peer.consumers.set(consumer.id, consumer);
    consumer.on('transportclose', () => peer.consumers.delete(consumer.id));
    consumer.on('producerclose', () => {
      if (peer.consumers.delete(consumer.id)) this.events.consumerClosed(peerId, consumer.id);
    });
    if (this.silencedInOwnRoom.has(producerId)) await consumer.pause();
    return consumer;
  }

  /** Closes a peer's consumers of one producer without announcing it; answers how many there were. */
  dropConsumersOf(peerId: string, producerId: string): number {
    const peer = this.peers.get(peerId);
    if (!peer) return 0;
    let n = 0;
    for (const [id, consumer] of peer.consumers) {
      if (consumer.producerId === producerId) {
        peer.consumers.delete(id);
        consumer.close();
        n++;
      }
    }
    return n;
  }

  /**
   * Makes a producer of one room consumable in another room's router, under a new producer id.
   * (Router.pipeToRouter keeps the id, which this worker refuses between routers it hosts both of.)
   */
  async pipe(producerId: string, fromRoomId: string, toRoomId: string): Promise<Pipe | undefined> {
    const from = this.rooms.get(fromRoomId);
    const to = this.rooms.get(toRoomId);
    if (!from || !to) return undefined;
    const listenIp = '127.0.0.1';
    const local = await from.router.createPipeTransport({ listenIp, enableSctp: false });
    let remote: types.PipeTransport | undefined;
    try {
      remote = await to.router.createPipeTransport({ listenIp, enableSctp: false });
      await local.connect({ ip: remote.tuple.localIp, port: remote.tuple.localPort });
      await remote.connect({ ip: local.tuple.localIp, port: local.tuple.localPort });
      const pipeConsumer = await local.consume({ producerId });
      const pipeProducer = await remote.produce({
        id: randomUUID(),
        kind: pipeConsumer.kind,
        rtpParameters: pipeConsumer.rtpParameters,
        paused: pipeConsumer.producerPaused,
      });
      const transports = [local, remote];
      const closeAll = () => {
        for (const t of transports) if (!t.closed) t.close();
      };
      // Either end going away (producer closed, a router closed) takes the whole pipe down.
      pipeConsumer.observer.once('close', closeAll);
      pipeProducer.observer.once('close', closeAll);
      return { pipeProducer, pipeConsumer };
    } catch (err) {
      local.close();
      remote?.close();
      throw err;
    }
  }

  /** While its owner whispers, a producer's own room stops hearing it. */
  async setSilencedInOwnRoom(peerId: string, producerId: string, silenced: boolean): Promise<void> {
    const peer = this.peers.get(peerId);
    if (!peer || peer.producer?.id !== producerId) return;
    if (silenced) this.silencedInOwnRoom.add(producerId);
    else this.silencedInOwnRoom.delete(producerId);
    const room = this.rooms.get(peer.roomId);
    if (!room) return;
    const work: Promise<void>[] = [];
    for (const id of room.peers) {
      for (const consumer of this.peers.get(id)?.consumers.values() ?? []) {
        if (consumer.producerId === producerId && !consumer.closed) work.push(silenced ? consumer.pause() : consumer.resume());
      }
    }
    await Promise.allSettled(work);
  }

  consumerPaused(peerId: string, consumerId: string): boolean | undefined {
    return this.peers.get(peerId)?.consumers.get(consumerId)?.paused;
  }

  /** Live objects, as the worker itself reports them. */
  async dump() {
    // Between a worker's death and its replacement there is nothing to count.
    const worker = this.worker && !this.worker.closed ? await this.worker.dump() : { routerIds: [] };
    let transports = 0;
    let producers = 0;
    let consumers = 0;
    for (const room of this.rooms.values()) {
      const r = await room.router.dump();
      transports += r.transportIds.length;
      producers += Object.keys(r.mapProducerIdConsumerIds ?? {}).length;
      consumers += Object.keys(r.mapConsumerIdProducerId ?? {}).length;
    }
    return {
      workerRouters: (worker.routerIds as string[]).length,
      rooms: this.rooms.size,
      peers: this.peers.size,
      transports,
      producers,
      consumers,
    };
  }

  peerSummary(peerId: string) {
    const peer = this.peers.get(peerId);
    if (!peer) return undefined;
    return {
      roomId: peer.roomId,
      transports: [...peer.transports.values()].map((t) => ({ id: t.transport.id, direction: t.direction })),
      producerId: this.producerOf(peerId)?.id,
      consumers: [...peer.consumers.values()].map((c) => ({ id: c.id, producerId: c.producerId, paused: c.paused })),
    };
  }
}
