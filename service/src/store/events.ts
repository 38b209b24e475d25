import { randomUUID } from 'node:crypto';
import type { DB } from '../db.js';
import type { EventColor, RsvpStatus } from '../domain/calendar.js';

export interface EventRow {
  id: string;
  channel_id: string;
  creator_id: string;
  title: string;
  description: string | null;
  /** Milliseconds since the epoch. */
  starts_at: number;
  duration_min: number;
  room_id: string | null;
  color: EventColor;
}

/** The event as clients see it: the start as an ISO text in UTC. */
export interface EventRecord extends Omit<EventRow, 'starts_at'> {
  starts_at: string;
}

export interface RsvpRecord {
  event_id: string;
  user_id: string;
  status: RsvpStatus;
}

export function eventRecord(row: EventRow): EventRecord {
  return {
    id: row.id, channel_id: row.channel_id, creator_id: row.creator_id, title: row.title, description: row.description,
    starts_at: new Date(row.starts_at).toISOString(), duration_min: row.duration_min, room_id: row.room_id, color: row.color,
  };
}

export interface NewEvent {
  title: string;
  description: string | null;
  startsAt: number;
  durationMin: number;
  roomId: string | null;
  color: EventColor;
}

export type EventChanges = Partial<NewEvent>;

const COLUMNS = 'id, channel_id, creator_id, title, description, starts_at, duration_min, room_id, color';
const DAY_MS = 24 * 3600_000;

/** Channel calendar events and the members' answers to them; answers go with their event. */
export class Events {
  constructor(private db: DB) {}

  byId(id: string): EventRow | undefined {
    return this.db.prepare(`SELECT ${COLUMNS} FROM events WHERE id = ?`).get(id) as EventRow | undefined;
  }

  /**
   * Events not yet over at `from` that start before `to`, by start, at most `limit`, with their
   * answers. No event lasts more than a day, which bounds the index scan below `from`.
   */
  list(channelId: string, from: number, to: number, limit: number): { events: EventRow[]; rsvps: RsvpRecord[] } {
    const window = `SELECT ${COLUMNS} FROM events WHERE channel_id = ? AND starts_at > ? AND starts_at < ?
      AND starts_at + duration_min * 60000 > ? ORDER BY starts_at, id LIMIT ?`;
    const args = [channelId, from - DAY_MS, to, from, limit];
    return this.db.transaction(() => ({
      events: this.db.prepare(window).all(...args) as EventRow[],
      rsvps: this.db.prepare(
        `SELECT r.event_id, r.user_id, r.status FROM event_rsvps r WHERE r.event_id IN (SELECT id FROM (${window}))
         ORDER BY r.event_id, r.user_id`,
      ).all(...args) as RsvpRecord[],
    }))();
  }

  create(channelId: string, creatorId: string, e: NewEvent): EventRow {
    const id = randomUUID();
    this.db.prepare(`INSERT INTO events (${COLUMNS}) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)`)
      .run(id, channelId, creatorId, e.title, e.description, e.startsAt, e.durationMin, e.roomId, e.color);
    return this.byId(id)!;
  }

  update(id: string, changes: EventChanges): EventRow {
    const columns: [keyof NewEvent, string][] = [
      ['title', 'title'], ['description', 'description'], ['startsAt', 'starts_at'],
      ['durationMin', 'duration_min'], ['roomId', 'room_id'], ['color', 'color'],
    ];
    const set = columns.filter(([key]) => changes[key] !== undefined);
    if (set.length) {
      this.db.prepare(`UPDATE events SET ${set.map(([, column]) => `${column} = ?`).join(', ')} WHERE id = ?`)
        .run(...set.map(([key]) => changes[key]), id);
    }
    return this.byId(id)!;
  }

  delete(id: string): boolean {
    return this.db.prepare('DELETE FROM events WHERE id = ?').run(id).changes > 0;
  }

  setRsvp(eventId: string, userId: string, status: RsvpStatus): RsvpRecord {
    this.db.prepare(
      `INSERT INTO event_rsvps (event_id, user_id, status) VALUES (?, ?, ?)
       ON CONFLICT (event_id, user_id) DO UPDATE SET status = excluded.status`,
    ).run(eventId, userId, status);
    return { event_id: eventId, user_id: userId, status };
  }

  rsvpsOf(eventId: string): RsvpRecord[] {
    return this.db.prepare('SELECT event_id, user_id, status FROM event_rsvps WHERE event_id = ? ORDER BY user_id').all(eventId) as RsvpRecord[];
  }

  /** Lets go of the rooms (about to be deleted); answers the events that were held in them. */
  unbindRooms(roomIds: readonly string[]): EventRow[] {
    if (!roomIds.length) return [];
    return this.db.prepare(
      `UPDATE events SET room_id = NULL WHERE room_id IN (${roomIds.map(() => '?').join(', ')}) RETURNING ${COLUMNS}`,
    ).all(...roomIds) as EventRow[];
  }
}
