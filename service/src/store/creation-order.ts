import type { DB } from '../db.js';

/**
 * One counter orders both rooms and channel memberships by creation, so "oldest first" holds
 * across restarts: it resumes from the highest number either table has stored.
 */
export class CreationOrder {
  private last: number;

  constructor(db: DB) {
    const row = db.prepare(
      'SELECT MAX(s) AS s FROM (SELECT MAX(seq) AS s FROM rooms UNION ALL SELECT MAX(joined_seq) FROM channel_members)',
    ).get() as { s: number | null };
    this.last = row.s ?? 0;
  }

  next(): number {
    return ++this.last;
  }
}
