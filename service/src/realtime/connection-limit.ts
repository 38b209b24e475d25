// How many live realtime connections each user holds. No I/O here.

/**
 * Each socket may hold a router, two transports and their media ports. A person runs the
 * desktop program and perhaps a browser tab or two, and a reconnection can overlap the old socket
 * until it times out; 10 leaves room for all of that while no account can hold media without end.
 */
export const MAX_CONNECTIONS_PER_USER = 10;

export class ConnectionLimit {
  private userOfSocket = new Map<string, string>();
  private counts = new Map<string, number>();

  constructor(private max = MAX_CONNECTIONS_PER_USER) {}

  /** Counts the socket for its user, or answers false (counting nothing) when the user is at the bound. */
  admit(socketId: string, userId: string): boolean {
    if (this.userOfSocket.has(socketId)) return true;
    const count = this.counts.get(userId) ?? 0;
    if (count >= this.max) return false;
    this.userOfSocket.set(socketId, userId);
    this.counts.set(userId, count + 1);
    return true;
  }

  /** Stops counting the socket; releasing one that is not counted does nothing. */
  release(socketId: string): void {
    const userId = this.userOfSocket.get(socketId);
    if (userId === undefined) return;
    this.userOfSocket.delete(socketId);
    const count = this.counts.get(userId)! - 1;
    if (count === 0) this.counts.delete(userId);
    else this.counts.set(userId, count);
  }

  countOf(userId: string): number {
    return this.counts.get(userId) ?? 0;
  }
}
