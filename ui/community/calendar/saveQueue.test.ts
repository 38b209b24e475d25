import { describe, expect, it } from 'vitest';
import { createLatestQueue, type Settled } from './saveQueue';

function harness() {
  const calls: { key: string; value: string; resolve(): void; reject(e: unknown): void }[] = [];
  const settled: Settled<string>[] = [];
  const q = createLatestQueue<string>(
    (key, value) => new Promise<void>((resolve, reject) => calls.push({ key, value, resolve, reject })),
    (s) => settled.push(s),
  );
  return { q, calls, settled, sent: () => calls.map((c) => `${c.key}:${c.value}`) };
}
const tick = () => new Promise((r) => setTimeout(r, 0));

describe('saves of one key, one at a time', () => {
  it('a save waits for the one on its way; the newest waiting one replaces the others', async () => {
    const h = harness();
    h.q.push('mon', 'A');
    h.q.push('mon', 'B');
    h.q.push('mon', 'C');
    h.q.push('tue', 'X');
    expect(h.sent()).toEqual(['mon:A', 'tue:X']);
    expect([h.q.busy('mon'), h.q.waitingValue('mon'), h.q.waitingValue('tue')]).toEqual([true, 'C', undefined]);
    h.calls[0].resolve();
    await tick();
    expect(h.sent()).toEqual(['mon:A', 'tue:X', 'mon:C']);
    expect(h.settled).toEqual([{ key: 'mon', value: 'A', waiting: true }]);
    h.calls[2].resolve();
    await tick();
    expect([h.q.busy('mon'), h.settled[1]]).toEqual([false, { key: 'mon', value: 'C', waiting: false }]);
  });

  it('a failure is reported with its error and the waiting save still goes', async () => {
    const h = harness();
    h.q.push('mon', 'A');
    h.q.push('mon', 'B');
    const boom = new Error('refused');
    h.calls[0].reject(boom);
    await tick();
    expect(h.settled).toEqual([{ key: 'mon', value: 'A', error: boom, waiting: true }]);
    expect(h.sent()).toEqual(['mon:A', 'mon:B']);
  });

  it('a send that throws at once is a failure, not a stuck key', async () => {
    const settled: Settled<string>[] = [];
    const q = createLatestQueue<string>(() => {
      throw new Error('no');
    }, (s) => settled.push(s));
    q.push('mon', 'A');
    await tick();
    expect([settled.length, settled[0].error instanceof Error, q.busy('mon')]).toEqual([1, true, false]);
  });

  it('after clearing, what waited is dropped and late answers are ignored', async () => {
    const h = harness();
    h.q.push('mon', 'A');
    h.q.push('mon', 'B');
    h.q.clear();
    expect(h.q.busy('mon')).toBe(false);
    h.calls[0].resolve();
    await tick();
    expect([h.sent(), h.settled]).toEqual([['mon:A'], []]);
  });
});
