import type { DB } from '../db.js';
import type { Block } from '../domain/calendar.js';

export interface AvailabilityRecord {
  userId: string;
  dayOfWeek: number;
  startMin: number;
  endMin: number;
}

/**
 * Each member's usual weekly availability in a channel, as blocks of minutes per day. Blocks
 * belong to the membership: they go when the member leaves or is removed.
 */
export class Availability {
  constructor(private db: DB) {}

  inChannel(channelId: string): AvailabilityRecord[] {
    return this.db.prepare(
      `SELECT user_id AS userId, day_of_week AS dayOfWeek, start_min AS startMin, end_min AS endMin
       FROM availability_blocks WHERE channel_id = ? ORDER BY user_id, day_of_week, start_min`,
    ).all(channelId) as AvailabilityRecord[];
  }

  /** Replaces the user's blocks of one day at once; an empty list clears the day. */
  setDay(channelId: string, userId: string, dayOfWeek: number, blocks: readonly Block[]): void {
    this.db.transaction(() => {
      this.db.prepare('DELETE FROM availability_blocks WHERE channel_id = ? AND user_id = ? AND day_of_week = ?')
        .run(channelId, userId, dayOfWeek);
      const insert = this.db.prepare(
        'INSERT INTO availability_blocks (channel_id, user_id, day_of_week, start_min, end_min) VALUES (?, ?, ?, ?, ?)',
      );
      for (const b of blocks) insert.run(channelId, userId, dayOfWeek, b.startMin, b.endMin);
    })();
  }

  /** The days on which the user has any block in the channel. */
  daysOf(channelId: string, userId: string): number[] {
    return (this.db.prepare(
      'SELECT DISTINCT day_of_week AS d FROM availability_blocks WHERE channel_id = ? AND user_id = ? ORDER BY d',
    ).all(channelId, userId) as { d: number }[]).map((r) => r.d);
  }
}
