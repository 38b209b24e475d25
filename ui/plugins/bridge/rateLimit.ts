// Calls a plugin frame may make: a sliding window of remembered call times. Pure.
export class CallWindow {
  private times: number[] = [];
  constructor(
    private readonly limit: number,
    private readonly windowMs: number,
  ) {}

  /** Remembers a call at `now` and answers true, or answers false (not remembered) when full. */
  take(now: number): boolean {
    this.times = this.times.filter((t) => now - t < this.windowMs);
    if (this.times.length >= this.limit) return false;
    this.times.push(now);
    return true;
  }
}
