// Saves of one key go out one at a time and in order, so that a slow early answer can never land
// after a later one; while one is on its way only the newest value waits (it supersedes the rest).

export interface Settled<T> {
  key: string;
  value: T;
  error?: unknown;
  /** A newer value of the key is waiting to go. */
  waiting: boolean;
}

export interface LatestQueue<T> {
  push(key: string, value: T): void;
  /** A save of the key is on its way or waiting. */
  busy(key: string): boolean;
  /** The value waiting behind the one on its way, which the next push replaces. */
  waitingValue(key: string): T | undefined;
  /** Drops what waits; answers of saves already sent are then ignored. */
  clear(): void;
}

export function createLatestQueue<T>(send: (key: string, value: T) => Promise<unknown>, settled: (s: Settled<T>) => void): LatestQueue<T> {
  const inFlight = new Set<string>();
  const waiting = new Map<string, T>();
  let generation = 0;

  const start = (key: string, value: T) => {
    const gen = generation;
    inFlight.add(key);
    let sent: Promise<unknown>;
    try {
      sent = send(key, value);
    } catch (error) {
      sent = Promise.reject(error);
    }
    sent.then(
      () => done(gen, key, value, undefined, false),
      (error: unknown) => done(gen, key, value, error ?? new Error('save failed'), true),
    );
  };

  const done = (gen: number, key: string, value: T, error: unknown, failed: boolean) => {
    if (gen !== generation) return;
    inFlight.delete(key);
    const next = waiting.has(key);
    settled(failed ? { key, value, error, waiting: next } : { key, value, waiting: next });
    if (!next || gen !== generation) return;
    const value2 = waiting.get(key) as T;
    waiting.delete(key);
    start(key, value2);
  };

  return {
    push(key, value) {
      if (inFlight.has(key)) waiting.set(key, value);
      else start(key, value);
    },
    busy: (key) => inFlight.has(key) || waiting.has(key),
    waitingValue: (key) => waiting.get(key),
    clear() {
      generation++;
      inFlight.clear();
      waiting.clear();
    },
  };
}
