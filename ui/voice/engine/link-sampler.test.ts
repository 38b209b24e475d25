import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { LINK_SAMPLE_MS, LinkSampler } from './link-sampler';
import { globalTimers } from './timers';
import type { LinkQuality, StatLike } from '../link-quality';

// A transport whose next stats the test sets; the pair's round trip and the inbound counters.
function fakeTransport(id: string) {
  const t = {
    id,
    rttS: 0.04,
    lost: 0,
    received: 0,
    fail: false,
    hold: null as Promise<void> | null,
    getStats: vi.fn(async () => {
      if (t.hold) await t.hold;
      if (t.fail) throw new Error('closed');
      const stats: StatLike[] = [
        { id: 'T', type: 'transport', selectedCandidatePairId: 'CP' },
        { id: 'CP', type: 'candidate-pair', currentRoundTripTime: t.rttS },
        { id: 'IT', type: 'inbound-rtp', packetsLost: t.lost, packetsReceived: t.received, jitter: 0.002 },
      ];
      return new Map(stats.map((s) => [s.id, s]));
    }),
  };
  return t;
}

let published: (LinkQuality | null)[];
const sampler = (...sources: ReturnType<typeof fakeTransport>[]) =>
  new LinkSampler({ publish: (l) => published.push(l), timers: globalTimers }, sources);
const tick = () => vi.advanceTimersByTimeAsync(LINK_SAMPLE_MS);

beforeEach(() => {
  vi.useFakeTimers();
  published = [];
});
afterEach(() => {
  vi.useRealTimers();
});

describe('LinkSampler', () => {
  it('publishes each reading with the loss since the last one, and takes it back when stopped', async () => {
    const recv = fakeTransport('recv');
    const s = sampler(recv);
    s.start();
    await vi.advanceTimersByTimeAsync(LINK_SAMPLE_MS - 1);
    expect(recv.getStats).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(published).toEqual([{ rttMs: 40, lossPct: null, jitterMs: 2, quality: 'excelente' }]);

    Object.assign(recv, { rttS: 0.15, lost: 2, received: 98 });
    await tick();
    expect(published.at(-1)).toEqual({ rttMs: 150, lossPct: 2, jitterMs: 2, quality: 'buena' });
    // The same figures again change nothing in the store.
    Object.assign(recv, { lost: 4, received: 196 });
    await tick();
    expect(published).toHaveLength(2);

    s.stop();
    expect(published.at(-1)).toBeNull();
    const calls = recv.getStats.mock.calls.length;
    await tick();
    await tick();
    expect(recv.getStats).toHaveBeenCalledTimes(calls);
    expect(published).toHaveLength(3);
  });

  it('a reading still under way when stopped publishes nothing, and readings do not pile up', async () => {
    const recv = fakeTransport('recv');
    let release!: () => void;
    recv.hold = new Promise((r) => (release = r));
    const s = sampler(recv);
    s.start();
    await tick();
    await tick();
    expect(recv.getStats).toHaveBeenCalledTimes(1);
    s.stop();
    release();
    await vi.advanceTimersByTimeAsync(0);
    expect(published).toEqual([]);
  });

  it('ignores a transport whose getStats rejects, quietly, and keeps the last figures while all do', async () => {
    const warn = vi.spyOn(console, 'warn');
    const error = vi.spyOn(console, 'error');
    const send = fakeTransport('send');
    const recv = fakeTransport('recv');
    send.fail = true;
    recv.rttS = 0.25;
    const s = sampler(send, recv);
    s.start();
    await tick();
    expect(published).toEqual([{ rttMs: 250, lossPct: null, jitterMs: 2, quality: 'regular' }]);
    recv.fail = true;
    await tick();
    await tick();
    expect(published).toHaveLength(1);
    Object.assign(send, { fail: false, rttS: 0.5 });
    recv.fail = false;
    await tick();
    expect(published.at(-1)).toMatchObject({ rttMs: 500, quality: 'mala' });
    expect(send.getStats).toHaveBeenCalledTimes(4);
    expect(warn).not.toHaveBeenCalled();
    expect(error).not.toHaveBeenCalled();
    s.stop();
  });
});
