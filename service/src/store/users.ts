import { randomUUID } from 'node:crypto';
import { hashToken, newToken } from '../auth.js';
import { now, type DB } from '../db.js';

export interface UserRow {
  id: string;
  username: string;
  password_hash: string | null;
  email: string | null;
  avatar_url: string | null;
}

/** The User record as clients see it. */
export interface PublicUser {
  id: string;
  username: string;
  email?: string;
  avatarUrl: string | null;
}

export function publicUser(row: UserRow): PublicUser {
  const user: PublicUser = { id: row.id, username: row.username, avatarUrl: row.avatar_url };
  if (row.email) user.email = row.email;
  return user;
}

export class Users {
  constructor(private db: DB) {}

  byId(id: string): UserRow | undefined {
    return this.db.prepare('SELECT * FROM users WHERE id = ?').get(id) as UserRow | undefined;
  }

  byName(username: string): UserRow | undefined {
    return this.db.prepare('SELECT * FROM users WHERE username = ?').get(username) as UserRow | undefined;
  }

  create(username: string, passwordHash: string | null): UserRow {
    const row: UserRow = { id: randomUUID(), username, password_hash: passwordHash, email: null, avatar_url: null };
    this.db.prepare('INSERT INTO users (id, username, password_hash, created_at) VALUES (?, ?, ?, ?)')
      .run(row.id, row.username, row.password_hash, now());
    return row;
  }

  update(id: string, changes: { username?: string; avatarUrl?: string | null }): void {
    if (changes.username !== undefined) {
      this.db.prepare('UPDATE users SET username = ? WHERE id = ?').run(changes.username, id);
    }
    if (changes.avatarUrl !== undefined) {
      this.db.prepare('UPDATE users SET avatar_url = ? WHERE id = ?').run(changes.avatarUrl, id);
    }
  }

  /** Issues a fresh bearer token; only its hash is kept. */
  issueToken(userId: string): string {
    const token = newToken();
    const t = now();
    this.db.prepare('INSERT INTO tokens (token_hash, user_id, created_at, last_used_at) VALUES (?, ?, ?, ?)')
      .run(hashToken(token), userId, t, t);
    return token;
  }

  /**
   * The token's user, when the token was used within `ttlMs`; each use renews it. An expired
   * token is deleted, so it answers like an unknown one from then on.
   */
  userForToken(token: string, ttlMs: number): UserRow | undefined {
    const hash = hashToken(token);
    const row = this.db.prepare(
      'SELECT users.*, tokens.last_used_at AS token_used_at FROM tokens JOIN users ON users.id = tokens.user_id WHERE tokens.token_hash = ?',
    ).get(hash) as (UserRow & { token_used_at: number }) | undefined;
    if (!row) return undefined;
    const t = now();
    if (t - row.token_used_at >= ttlMs) {
      this.db.prepare('DELETE FROM tokens WHERE token_hash = ?').run(hash);
      return undefined;
    }
    // Renewed at most once a minute: a busy client would otherwise write on every request.
    if (t - row.token_used_at >= 60_000) this.db.prepare('UPDATE tokens SET last_used_at = ? WHERE token_hash = ?').run(t, hash);
    const { token_used_at: _used, ...user } = row;
    return user;
  }

  revokeToken(token: string): void {
    this.db.prepare('DELETE FROM tokens WHERE token_hash = ?').run(hashToken(token));
  }
}
