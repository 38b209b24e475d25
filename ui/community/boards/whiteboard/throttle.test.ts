import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { throttle } from './throttle';

let calls: [number, number][];
let send: ReturnType<typeof throttle<[number]>>;

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
  vi.setSystemTime(0);
  calls = [];
  send = throttle((n: number) => calls.push([Date.now(), n]), 50);
});
afterEach(() => vi.useRealTimers());

/** Calls at the given times (ms), then lets every timer run. */
function run(times: number[]) {
  times.forEach((t, i) => {
    vi.advanceTimersByTime(t - Date.now());
    send(i);
  });
  vi.runAllTimers();
}

describe('at most one call per 50 ms', () => {
  it.each([
    ['one call goes at once', [0], [[0, 0]]],
    ['a burst: the first at once, the last when the interval is over', [0, 10, 20, 30], [[0, 0], [50, 3]]],
    ['calls 50 ms apart all go at once', [0, 50, 100], [[0, 0], [50, 1], [100, 2]]],
    ['a steady stream every 10 ms goes out every 50 ms', [0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110], [[0, 0], [50, 4], [100, 9], [150, 11]]],
    ['after a pause the next call goes at once', [0, 20, 500], [[0, 0], [50, 1], [500, 2]]],
  ])('%s', (_l, times, expected) => {
    run(times);
    expect(calls).toEqual(expected);
  });

  it('never two calls closer than 50 ms, whatever the pattern', () => {
    run([0, 3, 49, 51, 52, 99, 101, 149, 150, 151, 199, 260, 261]);
    const gaps = calls.slice(1).map(([t], i) => t - calls[i][0]);
    expect(Math.min(...gaps)).toBeGreaterThanOrEqual(50);
    // The last position always goes out.
    expect(calls[calls.length - 1][1]).toBe(12);
  });

  it('cancel drops a waiting call', () => {
    send(1);
    send(2);
    send.cancel();
    vi.runAllTimers();
    expect(calls).toEqual([[0, 1]]);
  });
});
