// Rules for chat and direct-message texts, and how fast one user may send them.

import type { Checked } from './validation.js';

export const MESSAGE_MAX = 2000;
export const HISTORY_DEFAULT = 50;
export const HISTORY_MAX = 100;

export const MESSAGE_EMPTY = 'El mensaje no puede estar vacío';
export const MESSAGE_TOO_LONG = `El mensaje no puede superar los ${MESSAGE_MAX} caracteres`;
export const SENDING_TOO_FAST = 'Estás enviando mensajes demasiado rápido; esperá un momento';

/** Trimmed; counted in UTF-16 units, as the client's text box counts them. */
export function checkMessage(raw: string): Checked<string> {
  const text = raw.trim();
  if (text.length === 0) return { ok: false, error: MESSAGE_EMPTY };
  if (text.length > MESSAGE_MAX) return { ok: false, error: MESSAGE_TOO_LONG };
  return { ok: true, value: text };
}

/** The chat a message belongs to: a root room's chat when it has a room, else the channel's. */
export function chatScope(channelId: string, roomId: string | null): string {
  return roomId === null ? `channel:${channelId}` : `room:${roomId}`;
}

/** One key per pair of users, the same whichever of them asks. */
export function pairKey(a: string, b: string): string {
  return a < b ? `${a}:${b}` : `${b}:${a}`;
}

/** History `limit`: absent gives the default page, anything larger is capped. */
export function pageSize(limit: number | undefined): number {
  return Math.min(limit ?? HISTORY_DEFAULT, HISTORY_MAX);
}

/**
 * A token bucket per key: `burst` sends at once, then one every `1000 / perSecond` ms. The clock
 * is passed in so the rule can be checked without waiting.
 */
export class RateLimiter {
  private buckets = new Map<string, { tokens: number; at: number }>();

  constructor(private burst: number, private perSecond: number, private clock: () => number = Date.now) {}

  take(key: string): boolean {
    const t = this.clock();
    if (this.buckets.size > 10_000) this.forgetFull(t);
    const b = this.buckets.get(key) ?? { tokens: this.burst, at: t };
    b.tokens = Math.min(this.burst, b.tokens + ((t - b.at) / 1000) * this.perSecond);
    b.at = t;
    this.buckets.set(key, b);
    if (b.tokens < 1) return false;
    b.tokens -= 1;
    return true;
  }

  /** Milliseconds until `take` would succeed for the key; 0 when it would now. */
  wait(key: string): number {
    const b = this.buckets.get(key);
    if (!b) return 0;
    const tokens = Math.min(this.burst, b.tokens + ((this.clock() - b.at) / 1000) * this.perSecond);
    return tokens >= 1 ? 0 : Math.ceil(((1 - tokens) / this.perSecond) * 1000);
  }

  /** A full bucket is what an unknown key gets anyway. */
  private forgetFull(t: number): void {
    for (const [key, b] of this.buckets) {
      if (b.tokens + ((t - b.at) / 1000) * this.perSecond >= this.burst) this.buckets.delete(key);
    }
  }
}

/**
 * Message times are unique and increasing, so a page that ends at a message's `createdAt` never
 * splits two messages of the same millisecond.
 */
export class MonotonicClock {
  constructor(private last = 0, private clock: () => number = Date.now) {}

  next(): number {
    this.last = Math.max(this.clock(), this.last + 1);
    return this.last;
  }
}
