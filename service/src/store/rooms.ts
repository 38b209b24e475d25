import { randomUUID } from 'node:crypto';
import type { DB } from '../db.js';
import type { CreationOrder } from './creation-order.js';

export interface RoomRow {
  id: string;
  channel_id: string;
  name: string;
  parent_id: string | null;
  is_command: number;
  tactical_ship_id: string | null;
  tactical_view_mode: string | null;
}

export function roomRecord(row: RoomRow) {
  return {
    id: row.id,
    channel_id: row.channel_id,
    name: row.name,
    parent_id: row.parent_id,
    is_command: row.is_command === 1,
    tactical_ship_id: row.tactical_ship_id,
    tactical_view_mode: row.tactical_view_mode,
  };
}

export interface RoomChanges {
  name?: string;
  isCommand?: boolean;
  tacticalShipId?: string | null;
  tacticalViewMode?: string | null;
}

export class Rooms {
  constructor(private db: DB, private order: CreationOrder) {}

  inChannel(channelId: string): RoomRow[] {
    return this.db.prepare('SELECT * FROM rooms WHERE channel_id = ? ORDER BY seq').all(channelId) as RoomRow[];
  }

  byId(roomId: string): RoomRow | undefined {
    return this.db.prepare('SELECT * FROM rooms WHERE id = ?').get(roomId) as RoomRow | undefined;
  }

  create(channelId: string, name: string, parentId: string | null): RoomRow {
    const row: RoomRow = {
      id: randomUUID(), channel_id: channelId, name, parent_id: parentId, is_command: 0,
      tactical_ship_id: null, tactical_view_mode: null,
    };
    this.db.prepare('INSERT INTO rooms (id, channel_id, name, parent_id, seq) VALUES (?, ?, ?, ?, ?)')
      .run(row.id, channelId, name, parentId, this.order.next());
    return row;
  }

  update(roomId: string, changes: RoomChanges): void {
    this.db.transaction(() => {
      const room = this.byId(roomId)!;
      if (changes.name !== undefined) this.db.prepare('UPDATE rooms SET name = ? WHERE id = ?').run(changes.name, roomId);
      if (changes.isCommand === true) {
        this.db.prepare('UPDATE rooms SET is_command = 0 WHERE channel_id = ? AND id != ?').run(room.channel_id, roomId);
        this.db.prepare('UPDATE rooms SET is_command = 1 WHERE id = ?').run(roomId);
      } else if (changes.isCommand === false) {
        this.db.prepare('UPDATE rooms SET is_command = 0 WHERE id = ?').run(roomId);
      }
      if (changes.tacticalShipId !== undefined) {
        this.db.prepare('UPDATE rooms SET tactical_ship_id = ? WHERE id = ?').run(changes.tacticalShipId, roomId);
      }
      if (changes.tacticalViewMode !== undefined) {
        this.db.prepare('UPDATE rooms SET tactical_view_mode = ? WHERE id = ?').run(changes.tacticalViewMode, roomId);
      }
    })();
  }

  /**
   * Deletes a room and, for a root, its children. Returns the ids removed. `release`, given those
   * ids, runs first in the same transaction: what refers to the rooms lets go with them or not at all.
   */
  delete(roomId: string, release?: (ids: string[]) => void): string[] {
    return this.db.transaction(() => {
      const ids = [roomId, ...(this.db.prepare('SELECT id FROM rooms WHERE parent_id = ?').all(roomId) as { id: string }[]).map((r) => r.id)];
      release?.(ids);
      this.db.prepare('DELETE FROM rooms WHERE parent_id = ?').run(roomId);
      this.db.prepare('DELETE FROM rooms WHERE id = ?').run(roomId);
      return ids;
    })();
  }
}
