// Keeping a run's transports alive: their connection states drive the status shown, a watchdog asks
// for an ICE restart of any transport that stays unhealthy and reports failed after a streak of bad
// checks, and an optimistic timer reports connected when no state arrives (nothing flowing yet).
// Log lines keep the engine's tag: they are read as the engine's.
import type { Ack, SocketLike } from './signalling';
import type { TransportLike } from './sfu-types';
import type { TimerHandle, Timers } from './timers';

export const WATCHDOG_MS = 8000;
export const OPTIMISTIC_MS = 5000;
export const ICE_RESTART_TIMEOUT_MS = 5000;
export const FAILED_STREAK = 3;

export type TransportLabel = 'send' | 'recv';

// mediasoup-client connects a transport only once it carries media, so one left "new" is not a fault.
export const isHealthy = (state: string) => state === 'connected' || state === 'completed' || state === 'new';
export const isFailed = (state: string) => state === 'failed' || state === 'disconnected';

export interface TransportHealthDeps {
  getSocket(): SocketLike | null;
  setTransportState(state: 'connected' | 'failed'): void;
  timers: Timers;
}

export class TransportHealth {
  private stopped = false;
  private watchdog: TimerHandle | null = null;
  private optimistic: TimerHandle | null = null;
  private unhealthyStreak = 0;
  // Transports whose last reported state was a failure: only their own "connected" clears it, never
  // the optimistic timer.
  private readonly failed = new Set<TransportLabel>();

  constructor(
    private readonly deps: TransportHealthDeps,
    private readonly send: TransportLike | null,
    private readonly recv: TransportLike | null,
  ) {}

  /** Consecutive watchdog checks that found a transport unhealthy. */
  get streak(): number {
    return this.unhealthyStreak;
  }

  start(): void {
    for (const [t, label] of [[this.send, 'send'], [this.recv, 'recv']] as const) {
      t?.on('connectionstatechange', (state: string) => this.onConnectionState(t, label, state));
    }
    this.watchdog = this.deps.timers.setInterval(() => this.check(), WATCHDOG_MS);
    this.optimistic = this.deps.timers.setTimeout(() => {
      this.optimistic = null;
      if (!this.stopped && !this.anyFailed()) this.deps.setTransportState('connected');
    }, OPTIMISTIC_MS);
  }

  /** After this nothing of the run's transports reaches the status any more, late answers included. */
  stop(): void {
    this.stopped = true;
    if (this.watchdog) this.deps.timers.clearInterval(this.watchdog);
    if (this.optimistic) this.deps.timers.clearTimeout(this.optimistic);
  }

  /** Asks the service for new ICE parameters and hands them to the transport; resolves whether it took them. */
  restartIce(transport: TransportLike | null, label: TransportLabel): Promise<boolean> {
    const socket = this.deps.getSocket();
    if (this.stopped || !transport || !socket) return Promise.resolve(false);
    return new Promise((resolve) => {
      let done = false;
      const timer = this.deps.timers.setTimeout(() => {
        if (done) return;
        done = true;
        console.warn(`[VoiceEngine] restart ICE ${label} timeout`);
        resolve(false);
      }, ICE_RESTART_TIMEOUT_MS);
      socket.emit('transport:restart-ice', { transportId: transport.id }, async (ack: Ack) => {
        if (done) return;
        done = true;
        this.deps.timers.clearTimeout(timer);
        if (this.stopped || !ack || ack.error || !ack.iceParameters) {
          console.warn(`[VoiceEngine] restart ICE ${label} failed: ${ack?.error || 'no params'}`);
          resolve(false);
          return;
        }
        try {
          await transport.restartIce({ iceParameters: ack.iceParameters });
          console.log(`[VoiceEngine] restart ICE ${label} OK`);
          resolve(true);
        } catch (err) {
          console.warn(`[VoiceEngine] restartIce(${label}) threw`, err);
          resolve(false);
        }
      });
    });
  }

  private anyFailed(): boolean {
    return this.failed.size > 0 || [this.send, this.recv].some((t) => !!t && isFailed(t.connectionState));
  }

  private onConnectionState(transport: TransportLike | null, label: TransportLabel, state: string): void {
    if (this.stopped) return;
    if (state === 'connected' || state === 'completed') {
      this.failed.delete(label);
      if (this.optimistic) this.deps.timers.clearTimeout(this.optimistic);
      this.optimistic = null;
      this.deps.setTransportState('connected');
    } else if (isFailed(state)) {
      this.failed.add(label);
      this.deps.setTransportState('failed');
      void this.restartIce(transport, label);
    }
  }

  private check(): void {
    if (this.stopped) return;
    const bad = (t: TransportLike | null) => !!t && !isHealthy(t.connectionState);
    const sendBad = bad(this.send);
    const recvBad = bad(this.recv);
    if (!sendBad && !recvBad) {
      if (this.unhealthyStreak > 0) console.log('[VoiceEngine] transport recuperado');
      this.unhealthyStreak = 0;
      return;
    }
    this.unhealthyStreak += 1;
    console.warn(
      `[VoiceEngine] watchdog: send=${this.send?.connectionState ?? 'none'} recv=${this.recv?.connectionState ?? 'none'} streak=${this.unhealthyStreak} — restart ICE`,
    );
    if (sendBad) void this.restartIce(this.send, 'send');
    if (recvBad) void this.restartIce(this.recv, 'recv');
    if (this.unhealthyStreak >= FAILED_STREAK) this.deps.setTransportState('failed');
  }
}
