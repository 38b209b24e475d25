// What the voice panel says about the network: round trip, recent packet loss and jitter read from
// the transports' WebRTC stats, and one word for how the link is doing. Pure: the sampler feeds it.

/** One entry of an RTCStatsReport; fields beyond id and type depend on the entry's type. */
export interface StatLike {
  id: string;
  type: string;
  [field: string]: unknown;
}

/** What `transport.getStats()` resolves to: an RTCStatsReport, or any map of its entries. */
export interface StatsReportLike {
  forEach(fn: (stat: StatLike) => void): void;
}

export type LinkWord = 'excelente' | 'buena' | 'regular' | 'mala';

export interface LinkQuality {
  rttMs: number | null;
  lossPct: number | null;
  jitterMs: number | null;
  quality: LinkWord | null;
}

/** One reading of the transports, kept so the next one can tell what was lost in between. */
export interface LinkSample {
  rttMs: number | null;
  jitterMs: number | null;
  /** Cumulative inbound-rtp counters by report position and stats id. */
  counters: Map<string, { lost: number; received: number }>;
}

// Common VoIP guidance: below 100 ms and 1 % nobody notices; past 400 ms or 8 % talk breaks down.
export const EXCELLENT_RTT_MS = 100;
export const EXCELLENT_LOSS_PCT = 1;
export const GOOD_RTT_MS = 200;
export const GOOD_LOSS_PCT = 3;
export const FAIR_RTT_MS = 400;
export const FAIR_LOSS_PCT = 8;

const GRADES: readonly { word: LinkWord; rttMs: number; lossPct: number }[] = [
  { word: 'excelente', rttMs: EXCELLENT_RTT_MS, lossPct: EXCELLENT_LOSS_PCT },
  { word: 'buena', rttMs: GOOD_RTT_MS, lossPct: GOOD_LOSS_PCT },
  { word: 'regular', rttMs: FAIR_RTT_MS, lossPct: FAIR_LOSS_PCT },
];

const num = (v: unknown): number | null => (typeof v === 'number' && Number.isFinite(v) ? v : null);

const maxOf = (values: (number | null)[]): number | null => {
  const known = values.filter((v): v is number => v !== null);
  return known.length > 0 ? Math.max(...known) : null;
};

/** The candidate pair ICE is using: the one the transport entry names, else a nominated, succeeded one. */
function selectedPair(byId: Map<string, StatLike>, all: StatLike[]): StatLike | null {
  for (const s of all) {
    if (s.type !== 'transport' || typeof s.selectedCandidatePairId !== 'string') continue;
    const pair = byId.get(s.selectedCandidatePairId);
    if (pair?.type === 'candidate-pair') return pair;
  }
  return all.find((s) => s.type === 'candidate-pair' && s.nominated === true && s.state === 'succeeded') ?? null;
}

function reportRtt(all: StatLike[]): number | null {
  const byId = new Map(all.map((s) => [s.id, s]));
  const pair = num(selectedPair(byId, all)?.currentRoundTripTime);
  if (pair !== null) return pair * 1000;
  // The far end's receiver reports tell the round trip too, a little less often.
  const remote = maxOf(all.filter((s) => s.type === 'remote-inbound-rtp').map((s) => num(s.roundTripTime)));
  return remote === null ? null : remote * 1000;
}

/** Reads the reports of a run's transports (null for one that gave none); the worst link counts. */
export function readSample(reports: readonly (StatsReportLike | null)[]): LinkSample {
  const rtts: (number | null)[] = [];
  const jitters: (number | null)[] = [];
  const counters: LinkSample['counters'] = new Map();
  reports.forEach((report, index) => {
    if (!report) return;
    const all: StatLike[] = [];
    report.forEach((s) => all.push(s));
    rtts.push(reportRtt(all));
    for (const s of all) {
      if (s.type !== 'inbound-rtp') continue;
      const jitter = num(s.jitter);
      jitters.push(jitter === null ? null : jitter * 1000);
      const lost = num(s.packetsLost);
      const received = num(s.packetsReceived);
      if (lost !== null && received !== null) counters.set(`${index}:${s.id}`, { lost, received });
    }
  });
  return { rttMs: maxOf(rtts), jitterMs: maxOf(jitters), counters };
}

/** Share of packets lost between two samples, over the streams present in both; null when nothing flowed. */
export function lossBetween(prev: LinkSample, next: LinkSample): number | null {
  let lost = 0;
  let expected = 0;
  for (const [key, now] of next.counters) {
    const before = prev.counters.get(key);
    if (!before) continue;
    const received = now.received - before.received;
    // Fewer packets than before: the stream's counters started again, this interval says nothing.
    if (received < 0) continue;
    // Late duplicates can lower the lost count; they are not packets gained.
    const missing = Math.max(0, now.lost - before.lost);
    lost += missing;
    expected += missing + received;
  }
  return expected > 0 ? (lost / expected) * 100 : null;
}

/** The word for a round trip and a loss; no round trip, no word. Unknown loss (nothing received) does not count against it. */
export function qualityWord(rttMs: number | null, lossPct: number | null): LinkWord | null {
  if (rttMs === null) return null;
  const loss = lossPct ?? 0;
  return GRADES.find((g) => rttMs < g.rttMs && loss < g.lossPct)?.word ?? 'mala';
}

export function linkQuality(prev: LinkSample | null, next: LinkSample): LinkQuality {
  const lossPct = prev ? lossBetween(prev, next) : null;
  return { rttMs: next.rttMs, lossPct, jitterMs: next.jitterMs, quality: qualityWord(next.rttMs, lossPct) };
}

/** The status row's tooltip. */
export function linkTitle(link: LinkQuality | null): string {
  const rtt = link?.rttMs != null ? `${Math.round(link.rttMs)} ms` : '—';
  return `Ida y vuelta: ${rtt} · Enlace: ${link?.quality ?? 'midiendo…'}`;
}
