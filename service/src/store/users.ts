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
    this.db.prepare('INSERT INTO tokens (token_hash, user_id, created_at) VALUES (?, ?, ?)')
      .run(hashToken(token), userId, now());
    return token;
  }

  userForToken(token: string): UserRow | undefined {
    return this.db.prepare(
      'SELECT users.* FROM tokens JOIN users ON users.id = tokens.user_id WHERE tokens.token_hash = ?',
    ).get(hashToken(token)) as UserRow | undefined;
  }

  revokeToken(token: string): void {
    this.db.prepare('DELETE FROM tokens WHERE token_hash = ?').run(hashToken(token));
  }
}
