// Reads the run's transports every couple of seconds while the run lives and hands the voice store
// the latest round trip, loss and word. A transport that cannot give stats (closing, closed) is
// skipped quietly: the next reading will do.
import { linkQuality, readSample, type LinkQuality, type LinkSample, type StatsReportLike } from '../link-quality';
import type { TimerHandle, Timers } from './timers';

export const LINK_SAMPLE_MS = 2000;

/** A transport as far as stats go; mediasoup-client's resolve to the peer connection's report. */
export interface StatsSource {
  id: string;
  getStats?(): Promise<StatsReportLike>;
}

export interface LinkSamplerDeps {
  publish(link: LinkQuality | null): void;
  timers: Timers;
}

const same = (a: LinkQuality | null, b: LinkQuality) =>
  !!a && a.rttMs === b.rttMs && a.lossPct === b.lossPct && a.jitterMs === b.jitterMs && a.quality === b.quality;

export class LinkSampler {
  private timer: TimerHandle | null = null;
  private stopped = false;
  private reading = false;
  private prev: LinkSample | null = null;
  private last: LinkQuality | null = null;

  constructor(
    private readonly deps: LinkSamplerDeps,
    private readonly sources: readonly (StatsSource | null)[],
  ) {}

  start(): void {
    if (this.timer || this.stopped) return;
    this.timer = this.deps.timers.setInterval(() => void this.sample(), LINK_SAMPLE_MS);
  }

  /** Nothing this sampler read reaches the store afterwards; what it published is taken back. */
  stop(): void {
    this.stopped = true;
    if (this.timer) this.deps.timers.clearInterval(this.timer);
    this.timer = null;
    if (this.last) this.deps.publish(null);
    this.last = null;
  }

  private async sample(): Promise<void> {
    // A slow getStats must not pile readings up.
    if (this.stopped || this.reading) return;
    this.reading = true;
    try {
      const reports = await Promise.all(
        this.sources.map((t) =>
          t?.getStats ? Promise.resolve().then(() => t.getStats!()).catch(() => null) : Promise.resolve(null),
        ),
      );
      if (this.stopped || reports.every((r) => r === null)) return;
      const next = readSample(reports);
      const link = linkQuality(this.prev, next);
      this.prev = next;
      if (same(this.last, link)) return;
      this.last = link;
      this.deps.publish(link);
    } catch {
      // Odd stats are not worth a log line every two seconds; the next reading starts afresh.
      this.prev = null;
    } finally {
      this.reading = false;
    }
  }
}
