// How many relayed events and room changes each user may send: a token bucket per user and kind
// of event. No I/O here; the clock and the timer are passed in.

import { RateLimiter } from '../domain/messages.js';

export interface BucketSize {
  /** Sends allowed at once. */
  burst: number;
  /** Sends added back per second. */
  perSecond: number;
}

/**
 * Sized so that normal use never meets them: a radio cue per push-to-talk press (the sender
 * already spaces its own to 600–800 ms), speaking flips of a lively talk, a typing notice a
 * second, a handful of room changes in a row. A flood of one kind leaves the others untouched.
 * Status and mute changes are not budgeted here: their announcements are spaced instead
 * (status-broadcast.ts), so the change itself always applies.
 */
export const EVENT_BUDGETS = {
  'ptt:beep': { burst: 3, perSecond: 2 },
  'ptt:qsl': { burst: 3, perSecond: 2 },
  'user:speaking': { burst: 10, perSecond: 5 },
  'chat:typing': { burst: 3, perSecond: 1 },
  'user:profile-updated': { burst: 3, perSecond: 0.5 },
  'room:join': { burst: 5, perSecond: 1 },
  // A whisper to every room of a fleet asks once per room.
  'whisper:request': { burst: 40, perSecond: 10 },
  'mod:move-user': { burst: 5, perSecond: 1 },
  'mod:disconnect-user': { burst: 5, perSecond: 1 },
  'dm:read': { burst: 10, perSecond: 2 },
  'dm:delete': { burst: 5, perSecond: 1 },
  // A calendar window opens and closes; a reconnection rejoins every open one.
  'event:join': { burst: 10, perSecond: 2 },
  'event:leave': { burst: 10, perSecond: 2 },
  // Joining a board answers its whole history, so joins are few; a reconnection rejoins each open one.
  'whiteboard:join': { burst: 10, perSecond: 2 },
  'notes:join': { burst: 10, perSecond: 2 },
  'document:join': { burst: 10, perSecond: 2 },
  'whiteboard:clear': { burst: 5, perSecond: 1 },
  // Per connection, not per user: a segment per pointer move (a display's frame rate, up to
  // 240 Hz); the cursor at most every 50 ms; notes 400 ms after the last keystroke; page turns.
  'whiteboard:draw': { burst: 480, perSecond: 240 },
  'whiteboard:cursor': { burst: 5, perSecond: 25 },
  'notes:update': { burst: 5, perSecond: 4 },
  'document:sync': { burst: 10, perSecond: 5 },
  // Sent on every channel switch and reconnection.
  'plugins:join': { burst: 10, perSecond: 2 },
  'plugins:leave': { burst: 10, perSecond: 2 },
} satisfies Record<string, BucketSize>;

export type EventKind = keyof typeof EVENT_BUDGETS;

/** The budgets with every burst and refill multiplied by `scale`. */
export function scaledBudgets(scale: number): Record<EventKind, BucketSize> {
  const out = {} as Record<EventKind, BucketSize>;
  for (const [kind, { burst, perSecond }] of Object.entries(EVENT_BUDGETS) as [EventKind, BucketSize][]) {
    out[kind] = { burst: Math.max(1, Math.round(burst * scale)), perSecond: perSecond * scale };
  }
  return out;
}

/** The refusal an acknowledged request over its budget gets. */
export const RATE_LIMITED = 'rate_limited';

export interface BudgetClock {
  /** Milliseconds. */
  now(): number;
  /** Runs `fn` after `ms`. */
  later(ms: number, fn: () => void): void;
}

const realClock: BudgetClock = {
  now: () => performance.now(),
  later(ms, fn) {
    setTimeout(fn, ms).unref();
  },
};

interface Pending {
  send: () => void;
}

export class EventBudget<K extends string = EventKind> {
  private buckets = new Map<K, RateLimiter>();
  /** At most one waiting send per user, kind and subject: the latest one. */
  private pending = new Map<string, Pending>();

  constructor(private sizes: Record<K, BucketSize>, private clock: BudgetClock = realClock) {
    for (const kind of Object.keys(sizes) as K[]) {
      const { burst, perSecond } = sizes[kind];
      this.buckets.set(kind, new RateLimiter(burst, perSecond, () => clock.now()));
    }
  }

  /** Takes one send of the kind from the user's budget; false (taking nothing) when it is used up. */
  take(userId: string, kind: K): boolean {
    return this.buckets.get(kind)!.take(userId);
  }

  /**
   * For events that carry a state (speaking, typing, a status): dropping one over the budget
   * could leave the last state untold, so the latest one waits instead and goes out when the
   * budget allows, replacing whatever was still waiting for the same subject. Answers whether it
   * went out at once. With a burst of 1 this spaces a kind's sends to one per refill interval,
   * the last state of a burst included.
   */
  latest(userId: string, kind: K, subject: string, send: () => void): boolean {
    const key = `${kind}\n${userId}\n${subject}`;
    const waiting = this.pending.get(key);
    if (waiting) {
      waiting.send = send;
      return false;
    }
    if (this.take(userId, kind)) {
      send();
      return true;
    }
    this.wait(key, userId, kind, send);
    return false;
  }

  private wait(key: string, userId: string, kind: K, send: () => void): void {
    // A whole refill interval always brings the bucket back to at least one send.
    const ms = Math.ceil(1000 / this.sizes[kind].perSecond);
    const entry: Pending = { send };
    this.pending.set(key, entry);
    this.clock.later(ms, () => {
      this.pending.delete(key);
      // Another subject of the same kind may have taken the send meanwhile.
      if (this.take(userId, kind)) entry.send();
      else this.wait(key, userId, kind, entry.send);
    });
  }

  /** How many sends are waiting, for tests and diagnostics. */
  waitingCount(): number {
    return this.pending.size;
  }
}
