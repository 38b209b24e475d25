// The SFU side of a room's voice: one mediasoup device, one send and one receive transport per run,
// the microphone producer and one consumer per remote producer. All signalling goes over the
// realtime socket as requests with acknowledgements. Consuming lives in ConsumeQueue, keeping the
// transports alive in TransportHealth, reading their link in LinkSampler; this file ties them to the
// room in the voice store.
import { useVoiceStore, type PendingProducer, type VoiceState } from './voiceStore';
import { useSettingsStore } from '../core/stores/settingsStore';
import { ConsumeQueue, type ConsumeTarget } from './engine/consume-queue';
import { request, type Ack, type SocketLike } from './engine/signalling';
import type { ConsumerLike, DeviceLike, ProducerLike, TransportLike } from './engine/sfu-types';
import { globalTimers } from './engine/timers';
import { TransportHealth } from './engine/transport-health';
import { LinkSampler } from './engine/link-sampler';
import { rampGain } from './playback/gain-ramp';
import { computeVoiceGain } from './playback/playback';

export type { SocketLike } from './engine/signalling';
export type { ConsumerLike, DeviceLike, ProducerLike, TransportLike } from './engine/sfu-types';
export { CONSUME_MAX_ATTEMPT, CONSUME_RETRY_MS } from './engine/consume-queue';
export { ICE_RESTART_TIMEOUT_MS, OPTIMISTIC_MS, WATCHDOG_MS } from './engine/transport-health';

export interface MixerLike {
  attach(consumerId: string, track: MediaStreamTrack, startingGain: number): void;
  detach(consumerId: string): void;
  detachAll(): void;
  gainNode(consumerId: string): GainNode | null;
  setOutputDevice(deviceId: string | null): Promise<void>;
}

export interface EngineDeps {
  getSocket(): SocketLike | null;
  createDevice(): DeviceLike;
  mixer(): MixerLike;
  voiceGain(userId: string | null): number;
}

export const OPUS_CODEC_OPTIONS = {
  opusStereo: false,
  opusFec: true,
  opusDtx: false,
  opusMaxPlaybackRate: 48000,
  opusPtime: 20,
};
export const MAX_BITRATE = 64000;
export const EXPECTED_PACKET_LOSS = 10;
export const PRODUCER_WATCHDOG_MS = 10000;
/** The service's answer to a transport request when its media ports are used up. */
export const SFU_BUSY = 'sfu_busy';

interface Run {
  cancelled: boolean;
  roomId: string;
  device: DeviceLike | null;
  send: TransportLike | null;
  recv: TransportLike | null;
  sendId: string | null;
  recvId: string | null;
  health: TransportHealth | null;
  link: LinkSampler | null;
}

const warn = (...args: unknown[]) => console.warn(...args);

export class VoiceEngine {
  private run: Run | null = null;
  private producer: ProducerLike | null = null;
  private producing = false;
  private micTrack: MediaStreamTrack | null = null;
  private consumers = new Map<string, ConsumerLike>();
  private userConsumers = new Map<string, string[]>();
  private consumerOwners = new Map<string, string>();
  private readonly queue = new ConsumeQueue({
    target: () => this.consumeTarget(),
    adopt: (consumer, userId) => this.adoptConsumer(consumer, userId),
    timers: globalTimers,
  });
  private unsubscribe: (() => void) | null = null;
  private roomSocket: SocketLike | null = null;
  private producerWatchdog: ReturnType<typeof setInterval> | null = null;

  // Payloads are the service's untyped JSON; each handler names the fields it reads.
  // eslint-disable-next-line @typescript-eslint/no-explicit-any
  private readonly roomHandlers: Record<string, (...args: any[]) => void> = {
    'new-producer': (p: PendingProducer) => this.onNewProducer(p),
    'consumer-closed': (p: { consumerId: string }) => this.closeConsumer(p?.consumerId),
    'whisper:stop-consume': (p: { producerId: string }) => this.stopConsume(p?.producerId),
    'producer:closed': (p: { producerId: string; reason?: string }) => this.onProducerClosed(p),
    'network:quality': () => {},
  };

  constructor(private readonly deps: EngineDeps) {}

  private get store(): VoiceState {
    return useVoiceStore.getState();
  }

  /** Follows the store: a run lives while a room and its capabilities are both set. */
  start(): void {
    if (this.unsubscribe) return;
    const unsub = useVoiceStore.subscribe((s, prev) => {
      if (s.currentRoomId !== prev.currentRoomId) this.onRoomChanged(s.currentRoomId);
      if (s.currentRoomId !== prev.currentRoomId || s.rtpCapabilities !== prev.rtpCapabilities) this.restartRun();
      const transmit = s.isMuted || s.pttHeld;
      if (transmit !== (prev.isMuted || prev.pttHeld)) void this.onTransmitChanged();
    });
    this.unsubscribe = unsub;
    this.onRoomChanged(this.store.currentRoomId);
    this.restartRun();
  }

  stop(): void {
    this.unsubscribe?.();
    this.unsubscribe = null;
    this.endRun();
    this.onRoomChanged(null);
  }

  /** Hands the capture's current track to the producer, replacing it in place when possible. */
  async replaceOrProduce(track: MediaStreamTrack | null): Promise<void> {
    this.micTrack = track;
    const producer = this.producer;
    if (producer && !producer.closed) {
      try {
        await producer.replaceTrack({ track });
        return;
      } catch {
        warn('[VoiceEngine] replaceTrack failed, recreating producer');
        producer.close();
        if (this.producer === producer) this.producer = null;
      }
    }
    await this.produce();
  }

  setUserVolume(userId: string, volume: number): void {
    const gain = computeVoiceGain(this.store.deafened, useSettingsStore.getState().outputVolume, volume);
    for (const id of this.userConsumers.get(userId) ?? []) {
      const node = this.deps.mixer().gainNode(id);
      if (node) rampGain(node, gain);
    }
  }

  /** Sets every consumer of a known user again from the playback rule (deafen, output volume). */
  refreshGains(): void {
    for (const [userId, ids] of this.userConsumers) {
      const gain = this.deps.voiceGain(userId);
      for (const id of ids) {
        const node = this.deps.mixer().gainNode(id);
        if (node) rampGain(node, gain);
      }
    }
  }

  /** For tests and diagnostics. */
  inspect() {
    const queued = this.queue.inspect();
    return {
      running: !!this.run && !this.run.cancelled,
      send: this.run?.send ?? null,
      recv: this.run?.recv ?? null,
      producer: this.producer,
      consumers: [...this.consumers.keys()],
      userConsumers: Object.fromEntries(this.userConsumers),
      tombstones: queued.tombstones,
      early: queued.deferred,
      streak: this.run?.health?.streak ?? 0,
    };
  }

  // Room-scoped events and the producer watchdog follow the current room.
  private onRoomChanged(roomId: string | null): void {
    if (this.roomSocket) for (const [ev, fn] of Object.entries(this.roomHandlers)) this.roomSocket.off(ev, fn);
    this.roomSocket = null;
    if (this.producerWatchdog) clearInterval(this.producerWatchdog);
    this.producerWatchdog = null;
    if (!roomId) return;
    const socket = this.deps.getSocket();
    if (socket) {
      for (const [ev, fn] of Object.entries(this.roomHandlers)) socket.on(ev, fn);
      this.roomSocket = socket;
    }
    this.producerWatchdog = setInterval(() => this.checkProducer(), PRODUCER_WATCHDOG_MS);
  }

  private checkProducer(): void {
    const p = this.producer;
    const { hardMuted, deafened } = this.store;
    if (p && !p.closed && p.paused && !hardMuted && !deafened) {
      warn('[VoiceEngine] watchdog: producer pausado sin hardMute/deafen — resumiendo');
      p.resume();
    }
  }

  private restartRun(): void {
    this.endRun();
    const { currentRoomId, rtpCapabilities } = this.store;
    if (currentRoomId && rtpCapabilities) void this.startRun(currentRoomId, rtpCapabilities);
  }

  private async startRun(roomId: string, caps: unknown): Promise<void> {
    const run: Run = {
      cancelled: false, roomId, device: null, send: null, recv: null, sendId: null, recvId: null, health: null, link: null,
    };
    this.run = run;
    this.store.setTransportState('connecting');
    const socket = this.deps.getSocket();
    if (!socket) return;

    let device: DeviceLike;
    try {
      device = this.deps.createDevice();
      await device.load({ routerRtpCapabilities: caps });
    } catch (err) {
      warn('[VoiceEngine] device.load failed', err);
      if (!run.cancelled) this.store.setTransportState('failed');
      return;
    }
    if (run.cancelled) return;
    run.device = device;

    let busy = false;
    const create = async (direction: 'send' | 'recv') => {
      const ack = await request(socket, 'transport:create', { roomId, direction });
      if (ack?.error === SFU_BUSY) busy = true;
      if (!ack || ack.error) return null;
      if (run.cancelled) {
        // Nothing will clean this one up on the client side; let the service drop it.
        if (ack.id) socket.emit('transport:close', { transportId: ack.id });
        return null;
      }
      const t = direction === 'send' ? device.createSendTransport(ack) : device.createRecvTransport(ack);
      if (direction === 'send') run.sendId = t.id;
      else run.recvId = t.id;
      t.on('connect', ({ dtlsParameters }: { dtlsParameters: unknown }, callback: () => void, errback: (e: Error) => void) => {
        socket.emit('transport:connect', { transportId: t.id, dtlsParameters }, (a: Ack) => {
          if (a?.error) errback(new Error(String(a.error)));
          else callback();
        });
      });
      if (direction === 'send') {
        t.on('produce', ({ kind, rtpParameters }: { kind: string; rtpParameters: unknown }, callback: (r: { id: string }) => void, errback: (e: Error) => void) => {
          socket.emit('transport:produce', { transportId: t.id, kind, rtpParameters, roomId }, (a: Ack) => {
            if (!a || a.error) errback(new Error(String(a?.error ?? 'no answer')));
            else callback({ id: a.id });
          });
        });
      }
      return t;
    };
    const [send, recv] = await Promise.all([create('send'), create('recv')]);
    if (run.cancelled) {
      send?.close();
      recv?.close();
      return;
    }
    if (busy) {
      // Half a connection carries nothing; its ports go back for someone else.
      warn('[VoiceEngine] voice server full (sfu_busy)');
      for (const t of [send, recv]) {
        if (!t) continue;
        t.close();
        socket.emit('transport:close', { transportId: t.id });
      }
      run.sendId = null;
      run.recvId = null;
      this.store.setTransportState('busy');
      return;
    }
    run.send = send;
    run.recv = recv;
    run.health = new TransportHealth(
      {
        getSocket: () => this.deps.getSocket(),
        setTransportState: (state) => this.store.setTransportState(state),
        timers: globalTimers,
      },
      send,
      recv,
    );
    run.health.start();
    run.link = new LinkSampler({ publish: (link) => this.store.setLink(link), timers: globalTimers }, [send, recv]);
    run.link.start();

    if (this.micTrack) void this.produce();

    const pending = this.store.pendingProducers;
    for (const p of pending) void this.queue.consume(p.producerId, p.userId);
    this.store.clearPendingProducers();
    this.queue.consumeDeferred();
  }

  private endRun(): void {
    const run = this.run;
    if (!run) return;
    this.run = null;
    run.cancelled = true;
    run.health?.stop();
    run.link?.stop();
    this.queue.reset();
    this.producer?.close();
    this.producer = null;
    this.producing = false;
    for (const c of this.consumers.values()) c.close();
    if (this.consumers.size > 0) this.deps.mixer().detachAll();
    this.consumers.clear();
    this.userConsumers.clear();
    this.consumerOwners.clear();
    run.send?.close();
    run.recv?.close();
    run.device = null;
    const socket = this.deps.getSocket();
    if (socket) {
      if (run.sendId) socket.emit('transport:close', { transportId: run.sendId });
      if (run.recvId) socket.emit('transport:close', { transportId: run.recvId });
    }
  }

  private async produce(): Promise<void> {
    const run = this.run;
    const track = this.micTrack;
    if (!run || run.cancelled || !run.send || !track || this.producer || this.producing) return;
    this.producing = true;
    try {
      const producer = await run.send.produce({
        track,
        encodings: [{ maxBitrate: MAX_BITRATE }],
        codecOptions: OPUS_CODEC_OPTIONS,
        // The capture owns the track: the same track is produced again after a re-produce.
        stopTracks: false,
      });
      if (run.cancelled) {
        producer.close();
        return;
      }
      this.producer = producer;
      // The capture may have handed over a newer track while this produce was under way.
      if (this.micTrack !== track) await producer.replaceTrack({ track: this.micTrack }).catch(() => {});
      const { hardMuted, deafened } = this.store;
      if (hardMuted || deafened) producer.pause();
    } catch (err) {
      warn('[VoiceEngine] produce failed', err);
    } finally {
      if (this.run === run) this.producing = false;
    }
  }

  private async onTransmitChanged(): Promise<void> {
    if (!this.run?.send) return;
    await this.produce();
    const p = this.producer;
    if (!p || p.closed) return;
    const { hardMuted, deafened } = this.store;
    if (hardMuted || deafened) p.pause();
    else p.resume();
  }

  private onNewProducer(p: PendingProducer): void {
    if (!p?.producerId) return;
    if (this.run?.recv) void this.queue.consume(p.producerId, p.userId);
    else this.queue.defer(p);
  }

  private consumeTarget(): ConsumeTarget | null {
    const socket = this.deps.getSocket();
    const run = this.run;
    const roomId = this.store.currentRoomId;
    if (!socket || !run || run.cancelled || !run.device || !run.recv || !roomId) return null;
    const recv = run.recv;
    return {
      socket,
      recv,
      rtpCapabilities: run.device.rtpCapabilities,
      roomId,
      stillCurrent: () => !run.cancelled && this.run === run && run.recv === recv && this.store.currentRoomId === roomId,
    };
  }

  private adoptConsumer(consumer: ConsumerLike, userId: string | null | undefined): void {
    this.consumers.set(consumer.id, consumer);
    if (userId) {
      this.consumerOwners.set(consumer.id, userId);
      this.userConsumers.set(userId, [...(this.userConsumers.get(userId) ?? []), consumer.id]);
    }
    try {
      const mixer = this.deps.mixer();
      mixer.attach(consumer.id, consumer.track, this.deps.voiceGain(userId ?? null));
      const out = useSettingsStore.getState().audioOutputId;
      if (out) void mixer.setOutputDevice(out).catch(() => {});
    } catch (err) {
      warn('[VoiceEngine] recvTransport.consume failed', err);
    }
  }

  private closeConsumer(consumerId: string): void {
    const consumer = this.consumers.get(consumerId);
    if (!consumer) return;
    consumer.close();
    this.consumers.delete(consumerId);
    this.deps.mixer().detach(consumerId);
    const userId = this.consumerOwners.get(consumerId);
    this.consumerOwners.delete(consumerId);
    if (userId) {
      const rest = (this.userConsumers.get(userId) ?? []).filter((id) => id !== consumerId);
      if (rest.length > 0) this.userConsumers.set(userId, rest);
      else this.userConsumers.delete(userId);
    }
  }

  private stopConsume(producerId: string): void {
    if (!producerId) return;
    const matching = [...this.consumers.values()].filter((c) => c.producerId === producerId);
    for (const c of matching) this.closeConsumer(c.id);
    if (matching.length === 0) this.queue.addTombstone(producerId);
  }

  private onProducerClosed(p: { producerId: string; reason?: string }): void {
    const producer = this.producer;
    if (!producer || p?.producerId !== producer.id) return;
    warn(`[VoiceEngine] producer cerrado por server (reason=${p.reason}) — recreando`);
    producer.close();
    this.producer = null;
    void this.produce();
  }
}
