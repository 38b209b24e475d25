// The SFU side of a room's voice: one mediasoup device, one send and one receive transport per run,
// the microphone producer and one consumer per remote producer. All signalling goes over the
// realtime socket as requests with acknowledgements.
import { useVoiceStore, type PendingProducer, type VoiceState } from './voiceStore';
import { useSettingsStore } from '../core/stores/settingsStore';

type Ack = Record<string, any> | undefined;

export interface SocketLike {
  emit(event: string, payload: unknown, ack?: (answer: any) => void): unknown;
  on(event: string, fn: (...args: any[]) => void): unknown;
  off(event: string, fn: (...args: any[]) => void): unknown;
}

export interface ProducerLike {
  id: string;
  closed: boolean;
  paused: boolean;
  pause(): void;
  resume(): void;
  close(): void;
  replaceTrack(opts: { track: MediaStreamTrack | null }): Promise<void>;
}

export interface ConsumerLike {
  id: string;
  producerId: string;
  track: MediaStreamTrack;
  close(): void;
}

export interface TransportLike {
  id: string;
  connectionState: string;
  closed?: boolean;
  on(event: string, fn: (...args: any[]) => void): unknown;
  produce(opts: Record<string, unknown>): Promise<ProducerLike>;
  consume(opts: Record<string, unknown>): Promise<ConsumerLike>;
  restartIce(opts: { iceParameters: unknown }): Promise<void>;
  close(): void;
}

export interface DeviceLike {
  rtpCapabilities: unknown;
  load(opts: { routerRtpCapabilities: unknown }): Promise<void>;
  createSendTransport(opts: any): TransportLike;
  createRecvTransport(opts: any): TransportLike;
}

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
export const WATCHDOG_MS = 8000;
export const OPTIMISTIC_MS = 5000;
export const PRODUCER_WATCHDOG_MS = 10000;
export const ICE_RESTART_TIMEOUT_MS = 5000;
export const CONSUME_RETRY_MS = 800;
export const CONSUME_MAX_ATTEMPT = 3;

interface Run {
  cancelled: boolean;
  roomId: string;
  device: DeviceLike | null;
  send: TransportLike | null;
  recv: TransportLike | null;
  sendId: string | null;
  recvId: string | null;
  watchdog: ReturnType<typeof setInterval> | null;
  optimistic: ReturnType<typeof setTimeout> | null;
  streak: number;
  retryTimers: Set<ReturnType<typeof setTimeout>>;
}

const log = (...args: unknown[]) => console.log(...args);
const warn = (...args: unknown[]) => console.warn(...args);
const healthy = (state: string) => state === 'connected' || state === 'completed' || state === 'new';

function request(socket: SocketLike, event: string, payload: unknown): Promise<Ack> {
  return new Promise((resolve) => socket.emit(event, payload, (answer: Ack) => resolve(answer)));
}

export class VoiceEngine {
  private run: Run | null = null;
  private producer: ProducerLike | null = null;
  private producing = false;
  private micTrack: MediaStreamTrack | null = null;
  private consumers = new Map<string, ConsumerLike>();
  private userConsumers = new Map<string, string[]>();
  private consumerOwners = new Map<string, string>();
  private tombstones = new Set<string>();
  private early: PendingProducer[] = [];
  private unsubscribe: (() => void) | null = null;
  private roomSocket: SocketLike | null = null;
  private producerWatchdog: ReturnType<typeof setInterval> | null = null;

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
    if (this.store.deafened) return;
    const gain = Math.min(1, Math.max(0, useSettingsStore.getState().outputVolume * volume));
    for (const id of this.userConsumers.get(userId) ?? []) {
      const node = this.deps.mixer().gainNode(id);
      if (node) node.gain.value = gain;
    }
  }

  /** Sets every consumer of a known user again from the playback rule (deafen, output volume). */
  refreshGains(): void {
    for (const [userId, ids] of this.userConsumers) {
      const gain = this.deps.voiceGain(userId);
      for (const id of ids) {
        const node = this.deps.mixer().gainNode(id);
        if (node) node.gain.value = gain;
      }
    }
  }

  /** For tests and diagnostics. */
  inspect() {
    return {
      running: !!this.run && !this.run.cancelled,
      send: this.run?.send ?? null,
      recv: this.run?.recv ?? null,
      producer: this.producer,
      consumers: [...this.consumers.keys()],
      userConsumers: Object.fromEntries(this.userConsumers),
      tombstones: [...this.tombstones],
      early: [...this.early],
      streak: this.run?.streak ?? 0,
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
      cancelled: false, roomId, device: null, send: null, recv: null, sendId: null, recvId: null,
      watchdog: null, optimistic: null, streak: 0, retryTimers: new Set(),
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

    const create = async (direction: 'send' | 'recv') => {
      const ack = await request(socket, 'transport:create', { roomId, direction });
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
    run.send = send;
    run.recv = recv;
    for (const [t, label] of [[send, 'send'], [recv, 'recv']] as const) {
      t?.on('connectionstatechange', (state: string) => {
        if (run.cancelled) return;
        if (state === 'connected' || state === 'completed') {
          if (run.optimistic) clearTimeout(run.optimistic);
          run.optimistic = null;
          this.store.setTransportState('connected');
        } else if (state === 'failed' || state === 'disconnected') {
          this.store.setTransportState('failed');
          void this.restartIce(run, t, label);
        }
      });
    }
    run.watchdog = setInterval(() => this.watchdog(run), WATCHDOG_MS);
    run.optimistic = setTimeout(() => {
      run.optimistic = null;
      if (!run.cancelled) this.store.setTransportState('connected');
    }, OPTIMISTIC_MS);

    if (this.micTrack) void this.produce();

    const pending = this.store.pendingProducers;
    for (const p of pending) void this.consume(p.producerId, p.userId, 0);
    this.store.clearPendingProducers();
    const early = this.early;
    this.early = [];
    for (const p of early) void this.consume(p.producerId, p.userId, 0);
  }

  private endRun(): void {
    const run = this.run;
    if (!run) return;
    this.run = null;
    run.cancelled = true;
    if (run.watchdog) clearInterval(run.watchdog);
    if (run.optimistic) clearTimeout(run.optimistic);
    for (const t of run.retryTimers) clearTimeout(t);
    this.early = [];
    this.tombstones.clear();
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
    if (this.run?.recv) void this.consume(p.producerId, p.userId, 0);
    else this.early.push({ producerId: p.producerId, userId: p.userId });
  }

  private async consume(producerId: string, userId: string | null | undefined, attempt: number): Promise<void> {
    const socket = this.deps.getSocket();
    const run = this.run;
    const roomId = this.store.currentRoomId;
    if (!socket || !run || run.cancelled || !run.device || !run.recv || !roomId) return;
    const recv = run.recv;
    const ack = await request(socket, 'transport:consume', {
      transportId: recv.id,
      producerId,
      rtpCapabilities: run.device.rtpCapabilities,
      roomId,
    });
    const same = () => !run.cancelled && this.run === run && run.recv === recv && this.store.currentRoomId === roomId;
    if (!ack || ack.error) {
      if (attempt < CONSUME_MAX_ATTEMPT && same()) {
        const t = setTimeout(() => {
          run.retryTimers.delete(t);
          void this.consume(producerId, userId, attempt + 1);
        }, CONSUME_RETRY_MS);
        run.retryTimers.add(t);
      }
      return;
    }
    if (!same()) return;
    if (this.tombstones.delete(producerId)) return;
    let consumer: ConsumerLike;
    try {
      consumer = await recv.consume({ id: ack.id, producerId: ack.producerId, kind: ack.kind, rtpParameters: ack.rtpParameters });
    } catch (err) {
      warn('[VoiceEngine] recvTransport.consume failed', err);
      return;
    }
    if (this.tombstones.delete(producerId) || !same()) {
      consumer.close();
      return;
    }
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
    if (matching.length === 0) this.tombstones.add(producerId);
  }

  private onProducerClosed(p: { producerId: string; reason?: string }): void {
    const producer = this.producer;
    if (!producer || p?.producerId !== producer.id) return;
    warn(`[VoiceEngine] producer cerrado por server (reason=${p.reason}) — recreando`);
    producer.close();
    this.producer = null;
    void this.produce();
  }

  private restartIce(run: Run, transport: TransportLike | null, label: 'send' | 'recv'): Promise<boolean> {
    const socket = this.deps.getSocket();
    if (run.cancelled || !transport || !socket) return Promise.resolve(false);
    return new Promise((resolve) => {
      let done = false;
      const timer = setTimeout(() => {
        if (done) return;
        done = true;
        warn(`[VoiceEngine] restart ICE ${label} timeout`);
        resolve(false);
      }, ICE_RESTART_TIMEOUT_MS);
      socket.emit('transport:restart-ice', { transportId: transport.id }, async (ack: Ack) => {
        if (done) return;
        done = true;
        clearTimeout(timer);
        if (run.cancelled || !ack || ack.error || !ack.iceParameters) {
          warn(`[VoiceEngine] restart ICE ${label} failed: ${ack?.error || 'no params'}`);
          resolve(false);
          return;
        }
        try {
          await transport.restartIce({ iceParameters: ack.iceParameters });
          log(`[VoiceEngine] restart ICE ${label} OK`);
          resolve(true);
        } catch (err) {
          warn(`[VoiceEngine] restartIce(${label}) threw`, err);
          resolve(false);
        }
      });
    });
  }

  private watchdog(run: Run): void {
    if (run.cancelled) return;
    const bad = (t: TransportLike | null) => !!t && !healthy(t.connectionState);
    const sendBad = bad(run.send);
    const recvBad = bad(run.recv);
    if (!sendBad && !recvBad) {
      if (run.streak > 0) log('[VoiceEngine] transport recuperado');
      run.streak = 0;
      return;
    }
    run.streak += 1;
    warn(
      `[VoiceEngine] watchdog: send=${run.send?.connectionState ?? 'none'} recv=${run.recv?.connectionState ?? 'none'} streak=${run.streak} — restart ICE`,
    );
    if (sendBad) void this.restartIce(run, run.send, 'send');
    if (recvBad) void this.restartIce(run, run.recv, 'recv');
    if (run.streak >= 3) this.store.setTransportState('failed');
  }
}
