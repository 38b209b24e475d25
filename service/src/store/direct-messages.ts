import { randomUUID } from 'node:crypto';
import type { DB } from '../db.js';
import { MonotonicClock, pairKey } from '../domain/messages.js';

interface DmRow {
  id: string;
  from_user_id: string;
  to_user_id: string;
  username: string;
  avatar_url: string | null;
  content: string;
  created_at: number;
  deleted_at: number | null;
}

/** The direct message as clients see it. */
export interface DmRecord {
  id: string;
  fromUserId: string;
  toUserId: string;
  fromUsername: string;
  fromAvatarUrl: string | null;
  content: string;
  createdAt: string;
  deletedAt: string | null;
}

const iso = (ms: number) => new Date(ms).toISOString();

const record = (r: DmRow): DmRecord => ({
  id: r.id,
  fromUserId: r.from_user_id,
  toUserId: r.to_user_id,
  fromUsername: r.username,
  fromAvatarUrl: r.avatar_url,
  content: r.deleted_at === null ? r.content : '',
  createdAt: iso(r.created_at),
  deletedAt: r.deleted_at === null ? null : iso(r.deleted_at),
});

const SELECT = `SELECT m.id, m.from_user_id, m.to_user_id, u.username, u.avatar_url, m.content, m.created_at, m.deleted_at
  FROM direct_messages m JOIN users u ON u.id = m.from_user_id`;

export interface ConversationRecord {
  peerId: string;
  username: string;
  avatarUrl: string | null;
  lastContent: string;
  lastAt: string;
  lastIsMine: boolean;
  unread: number;
}

export class DirectMessages {
  private clock: MonotonicClock;

  constructor(private db: DB) {
    const row = db.prepare('SELECT MAX(created_at) AS t FROM direct_messages').get() as { t: number | null };
    this.clock = new MonotonicClock(row.t ?? 0);
  }

  add(fromUserId: string, toUserId: string, content: string): DmRecord {
    const id = randomUUID();
    this.db.prepare(
      'INSERT INTO direct_messages (id, pair, from_user_id, to_user_id, content, created_at) VALUES (?, ?, ?, ?, ?, ?)',
    ).run(id, pairKey(fromUserId, toUserId), fromUserId, toUserId, content, this.clock.next());
    return record(this.db.prepare(`${SELECT} WHERE m.id = ?`).get(id) as DmRow);
  }

  /** The newest `limit` messages between the two older than `before` (milliseconds), oldest first. */
  page(userId: string, peerId: string, limit: number, before?: number): { messages: DmRecord[]; hasMore: boolean } {
    const pair = pairKey(userId, peerId);
    const rows = (before === undefined
      ? this.db.prepare(`${SELECT} WHERE m.pair = ? ORDER BY m.created_at DESC, m.id DESC LIMIT ?`).all(pair, limit + 1)
      : this.db.prepare(`${SELECT} WHERE m.pair = ? AND m.created_at < ? ORDER BY m.created_at DESC, m.id DESC LIMIT ?`)
        .all(pair, before, limit + 1)) as DmRow[];
    const hasMore = rows.length > limit;
    return { messages: rows.slice(0, limit).reverse().map(record), hasMore };
  }

  /** The message by id, deleted or not. */
  byId(id: string): DmRecord | undefined {
    const row = this.db.prepare(`${SELECT} WHERE m.id = ?`).get(id) as DmRow | undefined;
    return row && record(row);
  }

  /** Marks the message deleted (its text goes); answers the deleted record, or undefined when it was not there or already gone. */
  delete(id: string, at: number): DmRecord | undefined {
    const changed = this.db.prepare('UPDATE direct_messages SET deleted_at = ? WHERE id = ? AND deleted_at IS NULL').run(at, id).changes;
    return changed ? this.byId(id) : undefined;
  }

  /** Marks what the peer sent the user as read; answers how many were unread. */
  markRead(userId: string, peerId: string, at: number): number {
    return this.db.prepare('UPDATE direct_messages SET read_at = ? WHERE to_user_id = ? AND from_user_id = ? AND read_at IS NULL')
      .run(at, userId, peerId).changes;
  }

  /** One entry per peer the user has exchanged messages with, the most recent first. */
  conversations(userId: string): ConversationRecord[] {
    const rows = this.db.prepare(
      `WITH mine AS (
         SELECT CASE WHEN from_user_id = ? THEN to_user_id ELSE from_user_id END AS peer,
                from_user_id, content, created_at, deleted_at, id
         FROM direct_messages WHERE from_user_id = ? OR to_user_id = ?
       ), ranked AS (
         SELECT *, ROW_NUMBER() OVER (PARTITION BY peer ORDER BY created_at DESC, id DESC) AS n FROM mine
       )
       SELECT r.peer, u.username, u.avatar_url, r.content, r.deleted_at, r.created_at, r.from_user_id,
              (SELECT COUNT(*) FROM direct_messages d
                WHERE d.to_user_id = ? AND d.from_user_id = r.peer AND d.read_at IS NULL) AS unread
       FROM ranked r JOIN users u ON u.id = r.peer
       WHERE r.n = 1 ORDER BY r.created_at DESC, r.id DESC`,
    ).all(userId, userId, userId, userId) as {
      peer: string; username: string; avatar_url: string | null; content: string; deleted_at: number | null;
      created_at: number; from_user_id: string; unread: number;
    }[];
    return rows.map((r) => ({
      peerId: r.peer,
      username: r.username,
      avatarUrl: r.avatar_url,
      lastContent: r.deleted_at === null ? r.content : '',
      lastAt: iso(r.created_at),
      lastIsMine: r.from_user_id === userId,
      unread: r.unread,
    }));
  }
}
