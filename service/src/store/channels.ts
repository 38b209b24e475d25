import { randomBytes, randomUUID } from 'node:crypto';
import type { DB } from '../db.js';
import { now } from '../db.js';
import { effectivePermissions, type MemberRole, type Permission } from '../domain/permissions.js';

export interface ChannelRow {
  id: string;
  name: string;
  image_url: string | null;
  invite_code: string;
  owner_id: string;
}

export interface RoomRow {
  id: string;
  channel_id: string;
  name: string;
  parent_id: string | null;
  is_command: number;
  tactical_ship_id: string | null;
  tactical_view_mode: string | null;
}

export interface RoleRow {
  id: string;
  channel_id: string;
  name: string;
  color: string | null;
  permissions: string;
  position: number;
  is_everyone: number;
}

export interface Membership {
  role: MemberRole;
  permissions: Permission[];
}

export const EVERYONE_ROLE_NAME = '@everyone';

export function channelRecord(row: ChannelRow, viewerId: string, m: Membership) {
  return {
    id: row.id,
    name: row.name,
    image_url: row.image_url,
    invite_code: row.invite_code,
    owner_id: row.owner_id,
    my_role: m.role,
    is_owner: row.owner_id === viewerId,
    my_permissions: m.permissions,
  };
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

// Unambiguous characters only, since people type invite codes by hand.
const INVITE_ALPHABET = 'ABCDEFGHJKLMNPQRSTUVWXYZ23456789';

export function newInviteCode(): string {
  const bytes = randomBytes(10);
  let code = '';
  for (const b of bytes) code += INVITE_ALPHABET[b % INVITE_ALPHABET.length];
  return code;
}

export class Channels {
  private seq = 0;

  constructor(private db: DB) {
    const row = db.prepare(
      'SELECT MAX(s) AS s FROM (SELECT MAX(seq) AS s FROM rooms UNION ALL SELECT MAX(joined_seq) FROM channel_members)',
    ).get() as { s: number | null };
    this.seq = row.s ?? 0;
  }

  private nextSeq(): number {
    return ++this.seq;
  }

  byId(id: string): ChannelRow | undefined {
    return this.db.prepare('SELECT * FROM channels WHERE id = ?').get(id) as ChannelRow | undefined;
  }

  byInvite(code: string): ChannelRow | undefined {
    return this.db.prepare('SELECT * FROM channels WHERE invite_code = ?').get(code) as ChannelRow | undefined;
  }

  forUser(userId: string): ChannelRow[] {
    return this.db.prepare(
      `SELECT channels.* FROM channels JOIN channel_members m ON m.channel_id = channels.id
       WHERE m.user_id = ? ORDER BY m.joined_seq`,
    ).all(userId) as ChannelRow[];
  }

  channelIdsOf(userId: string): string[] {
    return (this.db.prepare('SELECT channel_id FROM channel_members WHERE user_id = ?').all(userId) as { channel_id: string }[])
      .map((r) => r.channel_id);
  }

  /** The caller's rank and effective permissions, or undefined when not a member. */
  membership(channelId: string, userId: string): Membership | undefined {
    const member = this.db.prepare('SELECT role FROM channel_members WHERE channel_id = ? AND user_id = ?')
      .get(channelId, userId) as { role: MemberRole } | undefined;
    if (!member) return undefined;
    const lists = (this.db.prepare(
      `SELECT permissions FROM roles WHERE channel_id = ? AND (is_everyone = 1
         OR id IN (SELECT role_id FROM member_roles WHERE channel_id = ? AND user_id = ?))`,
    ).all(channelId, channelId, userId) as { permissions: string }[]).map((r) => JSON.parse(r.permissions) as string[]);
    return { role: member.role, permissions: effectivePermissions(member.role, lists) };
  }

  create(ownerId: string, name: string): ChannelRow {
    const row: ChannelRow = { id: randomUUID(), name, image_url: null, invite_code: newInviteCode(), owner_id: ownerId };
    this.db.transaction(() => {
      this.db.prepare('INSERT INTO channels (id, name, image_url, invite_code, owner_id, created_at) VALUES (?, ?, ?, ?, ?, ?)')
        .run(row.id, row.name, row.image_url, row.invite_code, row.owner_id, now());
      this.db.prepare('INSERT INTO roles (id, channel_id, name, color, permissions, position, is_everyone) VALUES (?, ?, ?, NULL, ?, 0, 1)')
        .run(randomUUID(), row.id, EVERYONE_ROLE_NAME, '[]');
      this.addMember(row.id, ownerId, 'owner');
    })();
    return row;
  }

  update(id: string, changes: { name?: string; imageUrl?: string | null }): void {
    if (changes.name !== undefined) this.db.prepare('UPDATE channels SET name = ? WHERE id = ?').run(changes.name, id);
    if (changes.imageUrl !== undefined) this.db.prepare('UPDATE channels SET image_url = ? WHERE id = ?').run(changes.imageUrl, id);
  }

  delete(id: string): void {
    this.db.prepare('DELETE FROM channels WHERE id = ?').run(id);
  }

  addMember(channelId: string, userId: string, role: MemberRole): void {
    this.db.prepare('INSERT INTO channel_members (channel_id, user_id, role, joined_seq) VALUES (?, ?, ?, ?)')
      .run(channelId, userId, role, this.nextSeq());
  }

  removeMember(channelId: string, userId: string): void {
    this.db.prepare('DELETE FROM channel_members WHERE channel_id = ? AND user_id = ?').run(channelId, userId);
  }

  setMemberRole(channelId: string, userId: string, role: 'admin' | 'member'): void {
    this.db.prepare('UPDATE channel_members SET role = ? WHERE channel_id = ? AND user_id = ?').run(role, channelId, userId);
  }

  memberRole(channelId: string, userId: string): MemberRole | undefined {
    const row = this.db.prepare('SELECT role FROM channel_members WHERE channel_id = ? AND user_id = ?')
      .get(channelId, userId) as { role: MemberRole } | undefined;
    return row?.role;
  }

  members(channelId: string) {
    return (this.db.prepare(
      `SELECT users.id, users.username, users.avatar_url, m.role FROM channel_members m
       JOIN users ON users.id = m.user_id WHERE m.channel_id = ?
       ORDER BY CASE m.role WHEN 'owner' THEN 0 WHEN 'admin' THEN 1 ELSE 2 END, m.joined_seq`,
    ).all(channelId) as { id: string; username: string; avatar_url: string | null; role: MemberRole }[])
      .map((r) => ({ id: r.id, username: r.username, avatarUrl: r.avatar_url, role: r.role }));
  }

  memberIds(channelId: string): string[] {
    return (this.db.prepare('SELECT user_id FROM channel_members WHERE channel_id = ?').all(channelId) as { user_id: string }[])
      .map((r) => r.user_id);
  }

  // Rooms

  rooms(channelId: string): RoomRow[] {
    return this.db.prepare('SELECT * FROM rooms WHERE channel_id = ? ORDER BY seq').all(channelId) as RoomRow[];
  }

  room(roomId: string): RoomRow | undefined {
    return this.db.prepare('SELECT * FROM rooms WHERE id = ?').get(roomId) as RoomRow | undefined;
  }

  createRoom(channelId: string, name: string, parentId: string | null): RoomRow {
    const row: RoomRow = {
      id: randomUUID(), channel_id: channelId, name, parent_id: parentId, is_command: 0,
      tactical_ship_id: null, tactical_view_mode: null,
    };
    this.db.prepare('INSERT INTO rooms (id, channel_id, name, parent_id, seq) VALUES (?, ?, ?, ?, ?)')
      .run(row.id, channelId, name, parentId, this.nextSeq());
    return row;
  }

  updateRoom(roomId: string, changes: {
    name?: string; isCommand?: boolean; tacticalShipId?: string | null; tacticalViewMode?: string | null;
  }): void {
    this.db.transaction(() => {
      const room = this.room(roomId)!;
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

  /** Deletes a room and, for a root, its children. Returns the ids removed. */
  deleteRoom(roomId: string): string[] {
    return this.db.transaction(() => {
      const ids = [roomId, ...(this.db.prepare('SELECT id FROM rooms WHERE parent_id = ?').all(roomId) as { id: string }[]).map((r) => r.id)];
      this.db.prepare('DELETE FROM rooms WHERE parent_id = ?').run(roomId);
      this.db.prepare('DELETE FROM rooms WHERE id = ?').run(roomId);
      return ids;
    })();
  }

  // Roles

  roles(channelId: string): RoleRow[] {
    return this.db.prepare('SELECT * FROM roles WHERE channel_id = ? ORDER BY position DESC, rowid').all(channelId) as RoleRow[];
  }

  role(channelId: string, roleId: string): RoleRow | undefined {
    return this.db.prepare('SELECT * FROM roles WHERE channel_id = ? AND id = ?').get(channelId, roleId) as RoleRow | undefined;
  }

  createRole(channelId: string, name: string, color: string | null, permissions: string[]): RoleRow {
    const { p } = this.db.prepare('SELECT COALESCE(MAX(position), 0) AS p FROM roles WHERE channel_id = ?').get(channelId) as { p: number };
    const row: RoleRow = {
      id: randomUUID(), channel_id: channelId, name, color, permissions: JSON.stringify(permissions), position: p + 1, is_everyone: 0,
    };
    this.db.prepare('INSERT INTO roles (id, channel_id, name, color, permissions, position, is_everyone) VALUES (?, ?, ?, ?, ?, ?, 0)')
      .run(row.id, channelId, name, color, row.permissions, row.position);
    return row;
  }

  updateRole(roleId: string, changes: { name?: string; color?: string | null; permissions?: string[] }): void {
    if (changes.name !== undefined) this.db.prepare('UPDATE roles SET name = ? WHERE id = ?').run(changes.name, roleId);
    if (changes.color !== undefined) this.db.prepare('UPDATE roles SET color = ? WHERE id = ?').run(changes.color, roleId);
    if (changes.permissions !== undefined) {
      this.db.prepare('UPDATE roles SET permissions = ? WHERE id = ?').run(JSON.stringify(changes.permissions), roleId);
    }
  }

  deleteRole(roleId: string): void {
    this.db.prepare('DELETE FROM roles WHERE id = ?').run(roleId);
  }

  memberRoles(channelId: string): Record<string, string[]> {
    const out: Record<string, string[]> = {};
    for (const id of this.memberIds(channelId)) out[id] = [];
    const rows = this.db.prepare(
      `SELECT mr.user_id, mr.role_id FROM member_roles mr JOIN roles r ON r.id = mr.role_id
       WHERE mr.channel_id = ? ORDER BY r.position DESC`,
    ).all(channelId) as { user_id: string; role_id: string }[];
    for (const r of rows) (out[r.user_id] ??= []).push(r.role_id);
    return out;
  }

  rolesOfMember(channelId: string, userId: string): string[] {
    return (this.db.prepare('SELECT role_id FROM member_roles WHERE channel_id = ? AND user_id = ?').all(channelId, userId) as { role_id: string }[])
      .map((r) => r.role_id);
  }

  setMemberRoles(channelId: string, userId: string, roleIds: string[]): void {
    this.db.transaction(() => {
      this.db.prepare('DELETE FROM member_roles WHERE channel_id = ? AND user_id = ?').run(channelId, userId);
      const insert = this.db.prepare('INSERT INTO member_roles (channel_id, user_id, role_id) VALUES (?, ?, ?)');
      for (const id of roleIds) insert.run(channelId, userId, id);
    })();
  }
}
