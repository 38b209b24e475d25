// What the shared boards hold only while the service runs: where each connection's cursor is on
// a channel's whiteboard, and which document and page a channel's presenter shows. No I/O here.

export interface Cursor {
  userId: string;
  username: string;
  x: number;
  y: number;
}

/** Cursors by channel and connection; a user on two computers has two, shown as one. */
export class BoardCursors {
  private byChannel = new Map<string, Map<string, Cursor>>();

  set(channelId: string, socketId: string, cursor: Cursor): void {
    let cursors = this.byChannel.get(channelId);
    if (!cursors) this.byChannel.set(channelId, (cursors = new Map()));
    // Moved to the end: the latest mover wins when one user has two.
    cursors.delete(socketId);
    cursors.set(socketId, cursor);
  }

  /**
   * Takes the connection's cursor off the channel's board; answers the user whose cursor others
   * should now remove, or undefined (no cursor, or the user still has one from another connection).
   */
  drop(channelId: string, socketId: string): string | undefined {
    const cursors = this.byChannel.get(channelId);
    const cursor = cursors?.get(socketId);
    if (!cursors || !cursor) return undefined;
    cursors.delete(socketId);
    if (cursors.size === 0) this.byChannel.delete(channelId);
    return this.hasUser(channelId, cursor.userId) ? undefined : cursor.userId;
  }

  /** Every cursor of the connection, as `drop` answers them, by channel. */
  dropSocket(socketId: string): { channelId: string; userId: string }[] {
    const out: { channelId: string; userId: string }[] = [];
    for (const channelId of [...this.byChannel.keys()]) {
      const userId = this.drop(channelId, socketId);
      if (userId !== undefined) out.push({ channelId, userId });
    }
    return out;
  }

  /** Every cursor of the user on the channel's board; true when there was one. */
  dropUser(channelId: string, userId: string): boolean {
    const cursors = this.byChannel.get(channelId);
    if (!cursors) return false;
    let had = false;
    for (const [socketId, c] of cursors) {
      if (c.userId === userId) {
        cursors.delete(socketId);
        had = true;
      }
    }
    if (cursors.size === 0) this.byChannel.delete(channelId);
    return had;
  }

  dropChannel(channelId: string): void {
    this.byChannel.delete(channelId);
  }

  /** One cursor per user (the latest moved), leaving out `exceptUserId`'s own. */
  list(channelId: string, exceptUserId?: string): Cursor[] {
    const byUser = new Map<string, Cursor>();
    for (const c of this.byChannel.get(channelId)?.values() ?? []) {
      if (c.userId === exceptUserId) continue;
      byUser.delete(c.userId);
      byUser.set(c.userId, c);
    }
    return [...byUser.values()].map((c) => ({ ...c }));
  }

  private hasUser(channelId: string, userId: string): boolean {
    for (const c of this.byChannel.get(channelId)?.values() ?? []) if (c.userId === userId) return true;
    return false;
  }
}

export interface Presenting {
  documentId: string;
  page: number;
}

/** The document and page each channel's viewers were last shown, as a late joiner should see them. */
export class Presenters {
  private byChannel = new Map<string, Presenting>();

  get(channelId: string): Presenting | undefined {
    const p = this.byChannel.get(channelId);
    return p && { ...p };
  }

  set(channelId: string, documentId: string, page: number): void {
    this.byChannel.set(channelId, { documentId, page });
  }

  /**
   * A document went: when it was the one shown, viewers fall back to the last one left (as their
   * lists do), at its first page, or to none.
   */
  documentRemoved(channelId: string, documentId: string, remainingIds: string[]): void {
    if (this.byChannel.get(channelId)?.documentId !== documentId) return;
    const last = remainingIds.at(-1);
    if (last === undefined) this.byChannel.delete(channelId);
    else this.byChannel.set(channelId, { documentId: last, page: 1 });
  }

  dropChannel(channelId: string): void {
    this.byChannel.delete(channelId);
  }
}
