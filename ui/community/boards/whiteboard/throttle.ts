// At most one call per interval: the first at once, the latest of those in between when the
// interval is over, so the last position always goes out.

export interface Throttled<A extends unknown[]> {
  (...args: A): void;
  /** Drops a call still waiting. */
  cancel(): void;
}

export function throttle<A extends unknown[]>(fn: (...args: A) => void, intervalMs: number, now: () => number = Date.now): Throttled<A> {
  let last = -Infinity;
  let waiting: A | null = null;
  let timer: ReturnType<typeof setTimeout> | null = null;

  const fire = (args: A) => {
    last = now();
    fn(...args);
  };
  const throttled = ((...args: A) => {
    const since = now() - last;
    if (since >= intervalMs && !timer) return fire(args);
    waiting = args;
    if (timer) return;
    timer = setTimeout(() => {
      timer = null;
      const next = waiting;
      waiting = null;
      if (next) fire(next);
    }, Math.max(0, intervalMs - since));
  }) as Throttled<A>;
  throttled.cancel = () => {
    if (timer) clearTimeout(timer);
    timer = null;
    waiting = null;
  };
  return throttled;
}
