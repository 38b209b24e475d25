import { randomUUID } from 'node:crypto';
import type { DB } from '../db.js';

export interface RoleRow {
  id: string;
  channel_id: string;
  name: string;
  color: string | null;
  permissions: string;
  position: number;
  is_everyone: number;
}

export const EVERYONE_ROLE_NAME = '@everyone';

export function roleRecord(row: RoleRow) {
  return {
    id: row.id,
    name: row.name,
    color: row.color,
    permissions: JSON.parse(row.permissions) as string[],
    position: row.position,
    isEveryone: row.is_everyone === 1,
  };
}

export interface RoleChanges {
  name?: string;
  color?: string | null;
  permissions?: string[];
}

/** A channel's roles; which members hold them is kept with the memberships. */
export class Roles {
  constructor(private db: DB) {}

  inChannel(channelId: string): RoleRow[] {
    return this.db.prepare('SELECT * FROM roles WHERE channel_id = ? ORDER BY position DESC, rowid').all(channelId) as RoleRow[];
  }

  find(channelId: string, roleId: string): RoleRow | undefined {
    return this.db.prepare('SELECT * FROM roles WHERE channel_id = ? AND id = ?').get(channelId, roleId) as RoleRow | undefined;
  }

  /** The base role every member holds; made once, with the channel. */
  createEveryone(channelId: string): void {
    this.db.prepare('INSERT INTO roles (id, channel_id, name, color, permissions, position, is_everyone) VALUES (?, ?, ?, NULL, ?, 0, 1)')
      .run(randomUUID(), channelId, EVERYONE_ROLE_NAME, '[]');
  }

  create(channelId: string, name: string, color: string | null, permissions: string[]): RoleRow {
    const { p } = this.db.prepare('SELECT COALESCE(MAX(position), 0) AS p FROM roles WHERE channel_id = ?').get(channelId) as { p: number };
    const row: RoleRow = {
      id: randomUUID(), channel_id: channelId, name, color, permissions: JSON.stringify(permissions), position: p + 1, is_everyone: 0,
    };
    this.db.prepare('INSERT INTO roles (id, channel_id, name, color, permissions, position, is_everyone) VALUES (?, ?, ?, ?, ?, ?, 0)')
      .run(row.id, channelId, name, color, row.permissions, row.position);
    return row;
  }

  update(roleId: string, changes: RoleChanges): void {
    if (changes.name !== undefined) this.db.prepare('UPDATE roles SET name = ? WHERE id = ?').run(changes.name, roleId);
    if (changes.color !== undefined) this.db.prepare('UPDATE roles SET color = ? WHERE id = ?').run(changes.color, roleId);
    if (changes.permissions !== undefined) {
      this.db.prepare('UPDATE roles SET permissions = ? WHERE id = ?').run(JSON.stringify(changes.permissions), roleId);
    }
  }

  delete(roleId: string): void {
    this.db.prepare('DELETE FROM roles WHERE id = ?').run(roleId);
  }
}
