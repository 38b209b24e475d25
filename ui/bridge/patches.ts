// Batches store changes into "state.patch" messages: a changed key is marked, and one timer,
// started by the first mark and never moved, sends the marked keys' current values.
import type { SnapshotKey } from './snapshot';

export interface PatchTimer {
  start(ms: number, fire: () => void): unknown;
  cancel(handle: unknown): void;
}

export class PatchBatcher {
  private readonly marks = new Set<SnapshotKey>();
  private timer: unknown = null;
  private connected = false;

  constructor(
    private readonly timers: PatchTimer,
    private readonly build: (keys: SnapshotKey[]) => Record<string, unknown>,
    private readonly send: (patch: Record<string, unknown>) => void,
  ) {}

  get isConnected(): boolean {
    return this.connected;
  }

  mark(keys: SnapshotKey[], delayMs: number): void {
    if (keys.length === 0) return;
    keys.forEach((k) => this.marks.add(k));
    if (this.timer === null) this.timer = this.timers.start(delayMs, () => this.fire());
  }

  setConnected(connected: boolean): void {
    this.connected = connected;
    if (connected) return;
    // Dropped: a companion that says "hello" again gets the whole state anyway.
    this.marks.clear();
    if (this.timer !== null) this.timers.cancel(this.timer);
    this.timer = null;
  }

  private fire(): void {
    this.timer = null;
    if (!this.connected) return;
    const keys = [...this.marks];
    this.marks.clear();
    if (keys.length > 0) this.send(this.build(keys));
  }
}
