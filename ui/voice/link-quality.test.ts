import { describe, expect, it } from 'vitest';
import { linkQuality, lossBetween, qualityWord, readSample, type LinkSample, type StatLike } from './link-quality';

const report = (...stats: StatLike[]) => new Map(stats.map((s) => [s.id, s]));
const pair = (id: string, rttS: number | undefined, extra: Record<string, unknown> = {}): StatLike => ({
  id, type: 'candidate-pair', currentRoundTripTime: rttS, nominated: true, state: 'succeeded', ...extra,
});
const inbound = (id: string, lost: number, received: number, jitterS = 0.004): StatLike => ({
  id, type: 'inbound-rtp', kind: 'audio', packetsLost: lost, packetsReceived: received, jitter: jitterS,
});

describe('readSample', () => {
  it.each([
    {
      name: 'the pair the transport entry selects, over another nominated one',
      reports: [report({ id: 'T1', type: 'transport', selectedCandidatePairId: 'CP2' }, pair('CP1', 0.3), pair('CP2', 0.042))],
      rtt: 42,
    },
    {
      name: 'without a transport entry, the nominated and succeeded pair',
      reports: [report(pair('CP1', 0.25, { nominated: false }), pair('CP2', 0.9, { state: 'in-progress' }), pair('CP3', 0.061))],
      rtt: 61,
    },
    {
      name: 'a selected pair with no round trip yet falls back to the receiver reports',
      reports: [report({ id: 'T1', type: 'transport', selectedCandidatePairId: 'CP1' }, pair('CP1', undefined),
        { id: 'RI1', type: 'remote-inbound-rtp', roundTripTime: 0.08 })],
      rtt: 80,
    },
    {
      name: 'no usable pair and no receiver report',
      reports: [report(pair('CP1', 0.02, { state: 'failed' }), { id: 'T1', type: 'transport', selectedCandidatePairId: 'gone' })],
      rtt: null,
    },
    {
      name: 'send and receive: the slower link counts, a transport without stats is skipped',
      reports: [report(pair('CP1', 0.03)), null, report(pair('CP1', 0.11))],
      rtt: 110,
    },
  ])('round trip: $name', ({ reports, rtt }) => {
    const s = readSample(reports);
    if (rtt === null) expect(s.rttMs).toBeNull();
    else expect(s.rttMs).toBeCloseTo(rtt, 6);
  });

  it('keeps inbound counters per transport and stream, and the highest jitter in ms', () => {
    const s = readSample([report(inbound('IT1', 1, 10, 0.002)), report(inbound('IT1', 2, 20, 0.012), inbound('IT2', 3, 30, 0.005))]);
    expect([...s.counters]).toEqual([
      ['0:IT1', { lost: 1, received: 10 }],
      ['1:IT1', { lost: 2, received: 20 }],
      ['1:IT2', { lost: 3, received: 30 }],
    ]);
    expect(s.jitterMs).toBeCloseTo(12, 6);
    expect(readSample([report(pair('CP1', 0.01))]).jitterMs).toBeNull();
  });
});

describe('lossBetween', () => {
  const sample = (counters: Record<string, [lost: number, received: number]>): LinkSample => ({
    rttMs: null,
    jitterMs: null,
    counters: new Map(Object.entries(counters).map(([k, [lost, received]]) => [k, { lost, received }])),
  });
  it.each([
    { name: 'lost share of what was expected in between', prev: { a: [10, 1000] }, next: { a: [12, 1098] }, pct: 2 },
    { name: 'losses earlier in the call do not count now', prev: { a: [500, 1000] }, next: { a: [500, 1100] }, pct: 0 },
    { name: 'a counter that started again says nothing', prev: { a: [5, 1000] }, next: { a: [0, 40] }, pct: null },
    { name: 'a lost count lowered by duplicates is no loss', prev: { a: [10, 1000] }, next: { a: [8, 1050] }, pct: 0 },
    { name: 'nothing flowed', prev: { a: [3, 500] }, next: { a: [3, 500] }, pct: null },
    { name: 'a stream new in this reading waits for the next', prev: {}, next: { a: [50, 100] }, pct: null },
    { name: 'streams add up; a restarted one is left out', prev: { a: [0, 100], b: [0, 100], c: [9, 900] }, next: { a: [1, 149], b: [3, 147], c: [0, 10] }, pct: 4 },
  ] as const)('$name', ({ prev, next, pct }) => {
    const got = lossBetween(sample(prev as never), sample(next as never));
    if (pct === null) expect(got).toBeNull();
    else expect(got).toBeCloseTo(pct, 6);
  });
});

describe('qualityWord', () => {
  it.each([
    [99.9, 0.99, 'excelente'],
    [20, null, 'excelente'],
    [100, 0, 'buena'],
    [20, 1, 'buena'],
    [199.9, 2.99, 'buena'],
    [200, 0, 'regular'],
    [20, 3, 'regular'],
    [399.9, 7.99, 'regular'],
    [400, 0, 'mala'],
    [20, 8, 'mala'],
    [null, 0, null],
  ] as const)('rtt %s ms, loss %s %% → %s', (rtt, loss, word) => {
    expect(qualityWord(rtt, loss)).toBe(word);
  });
});

describe('linkQuality', () => {
  it('grades the first reading on its round trip and the next ones on the loss since the previous', () => {
    const first = readSample([report(pair('CP1', 0.05), inbound('IT1', 100, 1000, 0.003))]);
    expect(linkQuality(null, first)).toEqual({ rttMs: 50, lossPct: null, jitterMs: 3, quality: 'excelente' });
    const second = readSample([report(pair('CP1', 0.05), inbound('IT1', 105, 1095, 0.003))]);
    expect(linkQuality(first, second)).toMatchObject({ lossPct: 5, quality: 'regular' });
  });
});
