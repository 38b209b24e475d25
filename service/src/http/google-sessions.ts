import { clientAddressKey } from '../domain/client-address.js';
import type { PublicUser } from '../store/users.js';

export const GOOGLE_SESSION_TTL_MS = 10 * 60 * 1000;

/**
 * Sign-ins one client address may have waiting for a name, and as many finished ones waiting for
 * the program to collect them. A person opens one sign-in at a time and a squad behind one address
 * a handful, so 20 gets in nobody's way, while an address flooding the start page stays far from
 * the global cap (filling it would take hundreds of addresses).
 */
export const GOOGLE_SESSIONS_PER_ADDRESS = 20;

type Session = { expiresAt: number; address: string }
  & ({ status: 'pending' } | { status: 'done'; token: string; user: PublicUser });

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
    private maxPerAddress = GOOGLE_SESSIONS_PER_ADDRESS,
  ) {}

  private sweep() {
    const t = this.clock();
    for (const [id, s] of this.sessions) if (s.expiresAt <= t) this.sessions.delete(id);
  }

  private heldBy(address: string, status: Session['status']): string[] {
    const ids: string[] = [];
    for (const [id, s] of this.sessions) if (s.address === address && s.status === status) ids.push(id);
    return ids;
  }

  /**
   * Answers false when too many sign-ins are pending, in all or from this client's address (the
   * page can be opened by anyone).
   */
  open(id: string, clientIp: string): boolean {
    this.sweep();
    if (this.sessions.has(id)) return true;
    if (this.sessions.size >= this.maxSessions) return false;
    const address = clientAddressKey(clientIp);
    if (this.heldBy(address, 'pending').length >= this.maxPerAddress) return false;
    this.sessions.set(id, { status: 'pending', address, expiresAt: this.clock() + this.ttlMs });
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
    // Completing frees the pending slot; the finished session waits for the program's poll. The
    // program polls within seconds, so an address with a full set of uncollected ones is filling
    // the global cap by completing, and loses its oldest.
    const uncollected = this.heldBy(s.address, 'done');
    if (uncollected.length >= this.maxPerAddress) this.sessions.delete(uncollected[0]!);
    this.sessions.set(id, { status: 'done', token, user, address: s.address, expiresAt: s.expiresAt });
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
