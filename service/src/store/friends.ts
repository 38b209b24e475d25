import { randomUUID } from 'node:crypto';
import { now, type DB } from '../db.js';
import { pairKey } from '../domain/messages.js';

export interface FriendshipRow {
  id: string;
  requester_id: string;
  addressee_id: string;
  status: 'pending' | 'accepted';
}

export interface PersonRow {
  friendship_id: string;
  id: string;
  username: string;
  avatar_url: string | null;
}

/** Friend requests and friendships: one row per pair of users, pending until the addressee accepts. */
export class Friends {
  constructor(private db: DB) {}

  between(a: string, b: string): FriendshipRow | undefined {
    return this.db.prepare('SELECT id, requester_id, addressee_id, status FROM friendships WHERE pair = ?')
      .get(pairKey(a, b)) as FriendshipRow | undefined;
  }

  byId(id: string): FriendshipRow | undefined {
    return this.db.prepare('SELECT id, requester_id, addressee_id, status FROM friendships WHERE id = ?')
      .get(id) as FriendshipRow | undefined;
  }

  areFriends(a: string, b: string): boolean {
    return this.between(a, b)?.status === 'accepted';
  }

  request(from: string, to: string): FriendshipRow {
    const row: FriendshipRow = { id: randomUUID(), requester_id: from, addressee_id: to, status: 'pending' };
    this.db.prepare('INSERT INTO friendships (id, pair, requester_id, addressee_id, status, created_at) VALUES (?, ?, ?, ?, ?, ?)')
      .run(row.id, pairKey(from, to), from, to, 'pending', now());
    return row;
  }

  accept(id: string): void {
    this.db.prepare("UPDATE friendships SET status = 'accepted' WHERE id = ?").run(id);
  }

  /** Ends a friendship or a request either way; answers whether there was one. */
  remove(a: string, b: string): boolean {
    return this.db.prepare('DELETE FROM friendships WHERE pair = ?').run(pairKey(a, b)).changes > 0;
  }

  /** The other party of every accepted friendship. */
  friendsOf(userId: string): PersonRow[] {
    return this.db.prepare(
      `SELECT f.id AS friendship_id, u.id, u.username, u.avatar_url FROM friendships f
       JOIN users u ON u.id = CASE WHEN f.requester_id = ? THEN f.addressee_id ELSE f.requester_id END
       WHERE (f.requester_id = ? OR f.addressee_id = ?) AND f.status = 'accepted'
       ORDER BY u.username COLLATE NOCASE`,
    ).all(userId, userId, userId) as PersonRow[];
  }

  friendIdsOf(userId: string): string[] {
    return this.friendsOf(userId).map((r) => r.id);
  }

  /** Pending requests sent to the user, with the sender. */
  incoming(userId: string): PersonRow[] {
    return this.db.prepare(
      `SELECT f.id AS friendship_id, u.id, u.username, u.avatar_url FROM friendships f JOIN users u ON u.id = f.requester_id
       WHERE f.addressee_id = ? AND f.status = 'pending' ORDER BY f.created_at`,
    ).all(userId) as PersonRow[];
  }

  /** Pending requests the user sent, with the addressee. */
  outgoing(userId: string): PersonRow[] {
    return this.db.prepare(
      `SELECT f.id AS friendship_id, u.id, u.username, u.avatar_url FROM friendships f JOIN users u ON u.id = f.addressee_id
       WHERE f.requester_id = ? AND f.status = 'pending' ORDER BY f.created_at`,
    ).all(userId) as PersonRow[];
  }
}
