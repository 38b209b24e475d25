// How the SFU's media port range is shared between users and client addresses. No I/O here.

/**
 * A WebRTC transport binds one UDP and one TCP port of the range (the worker keeps the two
 * protocols apart), so the range holds as many transports as it has ports.
 */
export interface PortShares {
  total: number;
  perUser: number;
  perAddress: number;
}

/** One address (a household, an office behind one router) may take at most this part of the range. */
const ADDRESS_PART = 4;

/**
 * Each user may hold at most the range divided by `minUsers` (so that at least that many users
 * get voice at once), never less than one send and one receive transport nor more than
 * `mostAUserNeeds` (a send and a receive transport per connection they may hold); each address
 * at most a quarter of the range, and never less than one user's share.
 */
export function portShares(minPort: number, maxPort: number, minUsers: number, mostAUserNeeds: number): PortShares {
  const total = Math.max(0, maxPort - minPort + 1);
  const perUser = Math.min(total, mostAUserNeeds, Math.max(2, Math.floor(total / minUsers)));
  const perAddress = Math.min(total, Math.max(perUser, Math.floor(total / ADDRESS_PART)));
  return { total, perUser, perAddress };
}

export interface Holder {
  userId: string;
  /** The client address as counted (see domain/client-address.ts). */
  address: string;
}

/** Which bound refused a transport. */
export type Exhausted = 'user' | 'address' | 'range';

export class PortBudget {
  private byUser = new Map<string, number>();
  private byAddress = new Map<string, number>();
  private held = 0;

  constructor(readonly shares: PortShares) {}

  /** Counts one more transport for the holder, or answers the bound it would pass (counting nothing). */
  take(holder: Holder): Exhausted | null {
    if (this.held >= this.shares.total) return 'range';
    if ((this.byUser.get(holder.userId) ?? 0) >= this.shares.perUser) return 'user';
    if ((this.byAddress.get(holder.address) ?? 0) >= this.shares.perAddress) return 'address';
    this.held += 1;
    bump(this.byUser, holder.userId, 1);
    bump(this.byAddress, holder.address, 1);
    return null;
  }

  /** Gives back one transport of the holder; more releases than takes count nothing. */
  release(holder: Holder): void {
    if (!this.byUser.has(holder.userId) || !this.byAddress.has(holder.address)) return;
    this.held -= 1;
    bump(this.byUser, holder.userId, -1);
    bump(this.byAddress, holder.address, -1);
  }

  heldBy(holder: Holder): { user: number; address: number; total: number } {
    return { user: this.byUser.get(holder.userId) ?? 0, address: this.byAddress.get(holder.address) ?? 0, total: this.held };
  }
}

function bump(counts: Map<string, number>, key: string, by: number): void {
  const n = (counts.get(key) ?? 0) + by;
  if (n <= 0) counts.delete(key);
  else counts.set(key, n);
}
