import { randomUUID } from 'node:crypto';
import type { DB } from '../db.js';
import type { ViewMode } from '../domain/fleet.js';

export interface ShipRow {
  id: string;
  channel_id: string;
  ship_id: string;
  view_mode: ViewMode;
  pos_x: number;
  pos_y: number;
  room_id: string | null;
}

export type ShipRecord = ShipRow;

export function shipRecord(row: ShipRow): ShipRecord {
  return {
    id: row.id, channel_id: row.channel_id, ship_id: row.ship_id, view_mode: row.view_mode,
    pos_x: row.pos_x, pos_y: row.pos_y, room_id: row.room_id,
  };
}

export interface ShipChanges {
  viewMode?: ViewMode;
  pos?: { x: number; y: number };
  roomId?: string | null;
}

const COLUMNS = 'id, channel_id, ship_id, view_mode, pos_x, pos_y, room_id';

/** The ships of each channel's fleet board, in the order they were added. */
export class Fleet {
  constructor(private db: DB) {}

  inChannel(channelId: string): ShipRow[] {
    return this.db.prepare(`SELECT ${COLUMNS} FROM fleet_ships WHERE channel_id = ? ORDER BY rowid`).all(channelId) as ShipRow[];
  }

  byId(id: string): ShipRow | undefined {
    return this.db.prepare(`SELECT ${COLUMNS} FROM fleet_ships WHERE id = ?`).get(id) as ShipRow | undefined;
  }

  /** Adds the ship unless the channel already holds `max`; undefined when full. */
  create(channelId: string, ship: { shipId: string; viewMode: ViewMode; x: number; y: number; roomId: string | null }, max: number): ShipRow | undefined {
    return this.db.transaction(() => {
      const { n } = this.db.prepare('SELECT COUNT(*) AS n FROM fleet_ships WHERE channel_id = ?').get(channelId) as { n: number };
      if (n >= max) return undefined;
      const id = randomUUID();
      this.db.prepare(`INSERT INTO fleet_ships (${COLUMNS}) VALUES (?, ?, ?, ?, ?, ?, ?)`)
        .run(id, channelId, ship.shipId, ship.viewMode, ship.x, ship.y, ship.roomId);
      return this.byId(id);
    })();
  }

  update(id: string, changes: ShipChanges): ShipRow {
    this.db.transaction(() => {
      if (changes.viewMode !== undefined) this.db.prepare('UPDATE fleet_ships SET view_mode = ? WHERE id = ?').run(changes.viewMode, id);
      if (changes.pos !== undefined) this.db.prepare('UPDATE fleet_ships SET pos_x = ?, pos_y = ? WHERE id = ?').run(changes.pos.x, changes.pos.y, id);
      if (changes.roomId !== undefined) this.db.prepare('UPDATE fleet_ships SET room_id = ? WHERE id = ?').run(changes.roomId, id);
    })();
    return this.byId(id)!;
  }

  delete(id: string): boolean {
    return this.db.prepare('DELETE FROM fleet_ships WHERE id = ?').run(id).changes > 0;
  }

  /** Lets go of the rooms (about to be deleted); answers the ships that were bound to them. */
  unbindRooms(roomIds: readonly string[]): ShipRow[] {
    if (!roomIds.length) return [];
    return this.db.prepare(
      `UPDATE fleet_ships SET room_id = NULL WHERE room_id IN (${roomIds.map(() => '?').join(', ')}) RETURNING ${COLUMNS}`,
    ).all(...roomIds) as ShipRow[];
  }
}
