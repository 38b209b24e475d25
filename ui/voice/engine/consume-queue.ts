// Consuming the room's producers. The service may refuse a consume for a moment (the producer is not
// routable yet), so refusals are retried; producers announced before the receive transport exists wait
// for it; and a producer closed while its consume is under way leaves a tombstone so that the late
// answer does not bring it back. Log lines keep the engine's tag: they are read as the engine's.
import type { PendingProducer } from '../voiceStore';
import { request, type SocketLike } from './signalling';
import type { ConsumerLike, TransportLike } from './sfu-types';
import type { TimerHandle, Timers } from './timers';

export const CONSUME_RETRY_MS = 800;
export const CONSUME_MAX_ATTEMPT = 3;

/** Where a consume request goes, taken when the request is made. */
export interface ConsumeTarget {
  socket: SocketLike;
  recv: TransportLike;
  rtpCapabilities: unknown;
  roomId: string;
  /** False once the run, its receive transport or the room are no longer those of this target. */
  stillCurrent(): boolean;
}

export interface ConsumeQueueDeps {
  /** The target for a request made now, or null while nothing can be consumed. */
  target(): ConsumeTarget | null;
  /** Takes over a consumer whose producer is still wanted. */
  adopt(consumer: ConsumerLike, userId: string | null | undefined): void;
  timers: Timers;
}

export class ConsumeQueue {
  private deferred: PendingProducer[] = [];
  private tombstones = new Set<string>();
  private retries = new Set<TimerHandle>();

  constructor(private readonly deps: ConsumeQueueDeps) {}

  consume(producerId: string, userId: string | null | undefined): Promise<void> {
    return this.attempt(producerId, userId, 0);
  }

  /** Keeps a producer announced before the receive transport exists, for consumeDeferred. */
  defer(p: PendingProducer): void {
    this.deferred.push({ producerId: p.producerId, userId: p.userId });
  }

  consumeDeferred(): void {
    const deferred = this.deferred;
    this.deferred = [];
    for (const p of deferred) void this.consume(p.producerId, p.userId);
  }

  /** For a producer closed before any consumer of it exists: its next successful answer is dropped. */
  addTombstone(producerId: string): void {
    this.tombstones.add(producerId);
  }

  /** Forgets what belonged to the ended run; its pending retries would otherwise reach the next one. */
  reset(): void {
    for (const t of this.retries) this.deps.timers.clearTimeout(t);
    this.retries.clear();
    this.deferred = [];
    this.tombstones.clear();
  }

  /** For diagnostics. */
  inspect() {
    return { deferred: [...this.deferred], tombstones: [...this.tombstones] };
  }

  private async attempt(producerId: string, userId: string | null | undefined, attempt: number): Promise<void> {
    const target = this.deps.target();
    if (!target) return;
    const { recv } = target;
    const ack = await request(target.socket, 'transport:consume', {
      transportId: recv.id,
      producerId,
      rtpCapabilities: target.rtpCapabilities,
      roomId: target.roomId,
    });
    if (!ack || ack.error) {
      if (attempt < CONSUME_MAX_ATTEMPT && target.stillCurrent()) this.retryLater(producerId, userId, attempt + 1);
      return;
    }
    if (!target.stillCurrent()) return;
    if (this.tombstones.delete(producerId)) return;
    let consumer: ConsumerLike;
    try {
      consumer = await recv.consume({ id: ack.id, producerId: ack.producerId, kind: ack.kind, rtpParameters: ack.rtpParameters });
    } catch (err) {
      console.warn('[VoiceEngine] recvTransport.consume failed', err);
      return;
    }
    // The producer may have closed, or the run ended, while the library created the consumer.
    if (this.tombstones.delete(producerId) || !target.stillCurrent()) {
      consumer.close();
      return;
    }
    this.deps.adopt(consumer, userId);
  }

  private retryLater(producerId: string, userId: string | null | undefined, attempt: number): void {
    const t = this.deps.timers.setTimeout(() => {
      this.retries.delete(t);
      void this.attempt(producerId, userId, attempt);
    }, CONSUME_RETRY_MS);
    this.retries.add(t);
  }
}
