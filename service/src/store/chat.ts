import { randomUUID } from 'node:crypto';
import type { DB } from '../db.js';
import { chatScope, MonotonicClock } from '../domain/messages.js';

interface ChatRow {
  id: string;
  channel_id: string;
  room_id: string | null;
  user_id: string;
  username: string;
  avatar_url: string | null;
  content: string;
  created_at: number;
}

/** The chat message as clients see it. */
export interface ChatRecord {
  id: string;
  channelId: string;
  roomId: string | null;
  userId: string;
  username: string;
  avatarUrl: string | null;
  content: string;
  createdAt: string;
}

const record = (r: ChatRow): ChatRecord => ({
  id: r.id,
  channelId: r.channel_id,
  roomId: r.room_id,
  userId: r.user_id,
  username: r.username,
  avatarUrl: r.avatar_url,
  content: r.content,
  createdAt: new Date(r.created_at).toISOString(),
});

const SELECT = `SELECT m.id, m.channel_id, m.room_id, m.user_id, u.username, u.avatar_url, m.content, m.created_at
  FROM chat_messages m JOIN users u ON u.id = m.user_id`;

/** Channel and room chat messages. Deleting one removes it: history never shows it again. */
export class Chat {
  private clock: MonotonicClock;

  constructor(private db: DB) {
    const row = db.prepare('SELECT MAX(created_at) AS t FROM chat_messages').get() as { t: number | null };
    this.clock = new MonotonicClock(row.t ?? 0);
  }

  add(channelId: string, roomId: string | null, userId: string, content: string): ChatRecord {
    const id = randomUUID();
    this.db.prepare(
      'INSERT INTO chat_messages (id, scope, channel_id, room_id, user_id, content, created_at) VALUES (?, ?, ?, ?, ?, ?, ?)',
    ).run(id, chatScope(channelId, roomId), channelId, roomId, userId, content, this.clock.next());
    return this.byId(id)!;
  }

  byId(id: string): ChatRecord | undefined {
    const row = this.db.prepare(`${SELECT} WHERE m.id = ?`).get(id) as ChatRow | undefined;
    return row && record(row);
  }

  /** The newest `limit` messages older than `before` (milliseconds), oldest first. */
  page(channelId: string, roomId: string | null, limit: number, before?: number): { messages: ChatRecord[]; hasMore: boolean } {
    const scope = chatScope(channelId, roomId);
    const rows = (before === undefined
      ? this.db.prepare(`${SELECT} WHERE m.scope = ? ORDER BY m.created_at DESC, m.id DESC LIMIT ?`).all(scope, limit + 1)
      : this.db.prepare(`${SELECT} WHERE m.scope = ? AND m.created_at < ? ORDER BY m.created_at DESC, m.id DESC LIMIT ?`)
        .all(scope, before, limit + 1)) as ChatRow[];
    const hasMore = rows.length > limit;
    return { messages: rows.slice(0, limit).reverse().map(record), hasMore };
  }

  delete(id: string): boolean {
    return this.db.prepare('DELETE FROM chat_messages WHERE id = ?').run(id).changes > 0;
  }
}
