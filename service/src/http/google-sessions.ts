import type { PublicUser } from '../store/users.js';

export const GOOGLE_SESSION_TTL_MS = 10 * 60 * 1000;

type Session = { expiresAt: number } & ({ status: 'pending' } | { status: 'done'; token: string; user: PublicUser });

/**
 * Sign-in sessions of the development broker: pending from the moment the page is opened,
 * done once a name is submitted, forgotten after the first poll that sees "done" or on expiry.
 */
export class GoogleSessions {
  private sessions = new Map<string, Session>();

  constructor(
    private clock: () => number = Date.now,
    private ttlMs = GOOGLE_SESSION_TTL_MS,
    private maxSessions = 10_000,
  ) {}

  private sweep() {
    const t = this.clock();
    for (const [id, s] of this.sessions) if (s.expiresAt <= t) this.sessions.delete(id);
  }

  /** Answers false when too many sign-ins are pending (the page can be opened by anyone). */
  open(id: string): boolean {
    this.sweep();
    if (this.sessions.has(id)) return true;
    if (this.sessions.size >= this.maxSessions) return false;
    this.sessions.set(id, { status: 'pending', expiresAt: this.clock() + this.ttlMs });
    return true;
  }

  isOpen(id: string): boolean {
    this.sweep();
    return this.sessions.get(id)?.status === 'pending';
  }

  complete(id: string, token: string, user: PublicUser): boolean {
    this.sweep();
    const s = this.sessions.get(id);
    if (!s || s.status !== 'pending') return false;
    this.sessions.set(id, { status: 'done', token, user, expiresAt: s.expiresAt });
    return true;
  }

  poll(id: string): { status: 'pending' } | { status: 'done'; token: string; user: PublicUser } {
    this.sweep();
    const s = this.sessions.get(id);
    if (!s || s.status === 'pending') return { status: 'pending' };
    this.sessions.delete(id);
    return { status: 'done', token: s.token, user: s.user };
  }

  get size(): number {
    this.sweep();
    return this.sessions.size;
  }
}
