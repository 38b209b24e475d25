import type { DB } from '../db.js';

/** Each user's chosen status, kept so it holds from the first moment after a restart. */
export class Statuses {
  constructor(private db: DB) {}

  /** Undefined for users who never chose one. */
  of(userId: string): string | undefined {
    const row = this.db.prepare('SELECT status FROM user_statuses WHERE user_id = ?').get(userId) as { status: string } | undefined;
    return row?.status;
  }

  save(userId: string, status: string): void {
    this.db.prepare(
      'INSERT INTO user_statuses (user_id, status) VALUES (?, ?) ON CONFLICT (user_id) DO UPDATE SET status = excluded.status',
    ).run(userId, status);
  }
}
