// How often one client address may create accounts, and how password guessing is slowed down.
// Pure rules with the clock passed in; the routes decide what to answer.

import { RateLimiter } from './messages.js';

/**
 * Failed attempts per key (a client address, an account name). The first `free` failures cost
 * nothing; each one after them locks the key out for twice as long as the one before, from
 * `baseMs` up to `maxMs`. A key that stays quiet for `forgetMs` after its last failure starts over.
 */
export class FailureBackoff {
  private entries = new Map<string, { failures: number; lockedUntil: number; lastAt: number }>();

  constructor(
    private readonly free: number,
    private readonly baseMs: number,
    private readonly maxMs: number,
    private readonly forgetMs: number,
    private readonly clock: () => number = Date.now,
  ) {}

  private live(key: string, t: number) {
    const e = this.entries.get(key);
    if (e && t - Math.max(e.lastAt, e.lockedUntil) >= this.forgetMs) {
      this.entries.delete(key);
      return undefined;
    }
    return e;
  }

  /** Milliseconds until the key may try again; 0 when it may try now. */
  wait(key: string): number {
    const t = this.clock();
    const e = this.live(key, t);
    return e ? Math.max(0, e.lockedUntil - t) : 0;
  }

  /** Counts a failure; answers the lockout it starts (0 while failures are still free). */
  fail(key: string): number {
    const t = this.clock();
    if (this.entries.size > 10_000) this.sweep(t);
    const e = this.live(key, t) ?? { failures: 0, lockedUntil: 0, lastAt: t };
    e.failures += 1;
    e.lastAt = t;
    const over = e.failures - this.free;
    const lock = over > 0 ? Math.min(this.maxMs, this.baseMs * 2 ** Math.min(over - 1, 30)) : 0;
    e.lockedUntil = t + lock;
    this.entries.set(key, e);
    return lock;
  }

  succeed(key: string): void {
    this.entries.delete(key);
  }

  /** Takes back one failure counted up front for an attempt that turned out right. */
  undo(key: string): void {
    const e = this.entries.get(key);
    if (!e) return;
    e.failures -= 1;
    if (e.failures <= 0) {
      this.entries.delete(key);
      return;
    }
    const over = e.failures - this.free;
    e.lockedUntil = e.lastAt + (over > 0 ? Math.min(this.maxMs, this.baseMs * 2 ** Math.min(over - 1, 30)) : 0);
  }

  private sweep(t: number): void {
    for (const key of [...this.entries.keys()]) this.live(key, t);
  }
}

export const PASSWORD_FAILURES_FREE_PER_ACCOUNT = 5;
/** Higher than per account: a squad often shares one address behind a router. */
export const PASSWORD_FAILURES_FREE_PER_ADDRESS = 20;
export const LOCKOUT_FIRST_MS = 30_000;
export const LOCKOUT_MAX_MS = 60 * 60_000;

/** How password guessing is slowed down; the constants above are the defaults. */
export interface PasswordLimits {
  freePerAccount: number;
  freePerAddress: number;
  lockoutFirstMs: number;
  lockoutMaxMs: number;
}

export const DEFAULT_PASSWORD_LIMITS: PasswordLimits = {
  freePerAccount: PASSWORD_FAILURES_FREE_PER_ACCOUNT,
  freePerAddress: PASSWORD_FAILURES_FREE_PER_ADDRESS,
  lockoutFirstMs: LOCKOUT_FIRST_MS,
  lockoutMaxMs: LOCKOUT_MAX_MS,
};

/**
 * The sign-in bounds together: account creations per client address, and password attempts per
 * client address and per account name. An attempt is counted before the password is checked, so
 * attempts sent all at once cannot slip past the count while the slow hash runs.
 */
export class SignInLimits {
  private readonly signups: RateLimiter;
  private readonly byAddress: FailureBackoff;
  private readonly byAccount: FailureBackoff;

  constructor(signupsPerHour: number, clock: () => number = Date.now, limits: PasswordLimits = DEFAULT_PASSWORD_LIMITS) {
    const { freePerAccount, freePerAddress, lockoutFirstMs, lockoutMaxMs } = limits;
    this.signups = new RateLimiter(signupsPerHour, signupsPerHour / 3600, clock);
    this.byAddress = new FailureBackoff(freePerAddress, lockoutFirstMs, lockoutMaxMs, lockoutMaxMs, clock);
    this.byAccount = new FailureBackoff(freePerAccount, lockoutFirstMs, lockoutMaxMs, lockoutMaxMs, clock);
  }

  /** Spends one account creation of the address; answers 0, or the wait when none is left. */
  signup(address: string): number {
    return this.signups.take(address) ? 0 : Math.max(1, this.signups.wait(address));
  }

  /** Counts a password attempt; answers 0 when it may go ahead, or the wait when locked out. */
  attempt(address: string, accountName: string): number {
    const account = accountName.toLowerCase();
    const wait = Math.max(this.byAddress.wait(address), this.byAccount.wait(account));
    if (wait > 0) return wait;
    this.byAddress.fail(address);
    this.byAccount.fail(account);
    return 0;
  }

  /** The attempt was right: the account starts over, and the address gets its attempt back. */
  succeeded(address: string, accountName: string): void {
    this.byAccount.succeed(accountName.toLowerCase());
    this.byAddress.undo(address);
  }
}

/** "30 segundos", "1 minuto", "15 minutos": how long to wait, rounded up, for the refusal text. */
export function waitText(ms: number): string {
  const seconds = Math.max(1, Math.ceil(ms / 1000));
  if (seconds < 60) return seconds === 1 ? '1 segundo' : `${seconds} segundos`;
  const minutes = Math.ceil(seconds / 60);
  return minutes === 1 ? '1 minuto' : `${minutes} minutos`;
}

export const TOO_MANY_SIGNUPS = (ms: number) =>
  `Se crearon demasiadas cuentas desde esta dirección. Probá de nuevo en ${waitText(ms)}.`;
export const TOO_MANY_FAILURES = (ms: number) =>
  `Demasiados intentos fallidos. Probá de nuevo en ${waitText(ms)}.`;
