import type { DB } from '../db.js';
import { effectivePermissions, type MemberRole, type Permission } from '../domain/permissions.js';
import type { CreationOrder } from './creation-order.js';

export interface Membership {
  role: MemberRole;
  permissions: Permission[];
}

/** Channel memberships: each member's rank and the roles handed to them. */
export class Members {
  constructor(private db: DB, private order: CreationOrder) {}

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

  add(channelId: string, userId: string, role: MemberRole): void {
    this.db.prepare('INSERT INTO channel_members (channel_id, user_id, role, joined_seq) VALUES (?, ?, ?, ?)')
      .run(channelId, userId, role, this.order.next());
  }

  remove(channelId: string, userId: string): void {
    this.db.prepare('DELETE FROM channel_members WHERE channel_id = ? AND user_id = ?').run(channelId, userId);
  }

  setRank(channelId: string, userId: string, role: 'admin' | 'member'): void {
    this.db.prepare('UPDATE channel_members SET role = ? WHERE channel_id = ? AND user_id = ?').run(role, channelId, userId);
  }

  rankOf(channelId: string, userId: string): MemberRole | undefined {
    const row = this.db.prepare('SELECT role FROM channel_members WHERE channel_id = ? AND user_id = ?')
      .get(channelId, userId) as { role: MemberRole } | undefined;
    return row?.role;
  }

  list(channelId: string) {
    return (this.db.prepare(
      `SELECT users.id, users.username, users.avatar_url, m.role FROM channel_members m
       JOIN users ON users.id = m.user_id WHERE m.channel_id = ?
       ORDER BY CASE m.role WHEN 'owner' THEN 0 WHEN 'admin' THEN 1 ELSE 2 END, m.joined_seq`,
    ).all(channelId) as { id: string; username: string; avatar_url: string | null; role: MemberRole }[])
      .map((r) => ({ id: r.id, username: r.username, avatarUrl: r.avatar_url, role: r.role }));
  }

  shareAChannel(a: string, b: string): boolean {
    return this.db.prepare(
      'SELECT 1 FROM channel_members x JOIN channel_members y ON y.channel_id = x.channel_id WHERE x.user_id = ? AND y.user_id = ? LIMIT 1',
    ).get(a, b) !== undefined;
  }

  ids(channelId: string): string[] {
    return (this.db.prepare('SELECT user_id FROM channel_members WHERE channel_id = ?').all(channelId) as { user_id: string }[])
      .map((r) => r.user_id);
  }

  /** Every member's role ids, highest position first; members without roles get an empty list. */
  roleIdsByMember(channelId: string): Record<string, string[]> {
    const out: Record<string, string[]> = {};
    for (const id of this.ids(channelId)) out[id] = [];
    const rows = this.db.prepare(
      `SELECT mr.user_id, mr.role_id FROM member_roles mr JOIN roles r ON r.id = mr.role_id
       WHERE mr.channel_id = ? ORDER BY r.position DESC`,
    ).all(channelId) as { user_id: string; role_id: string }[];
    for (const r of rows) (out[r.user_id] ??= []).push(r.role_id);
    return out;
  }

  roleIdsOf(channelId: string, userId: string): string[] {
    return (this.db.prepare('SELECT role_id FROM member_roles WHERE channel_id = ? AND user_id = ?').all(channelId, userId) as { role_id: string }[])
      .map((r) => r.role_id);
  }

  setRoles(channelId: string, userId: string, roleIds: string[]): void {
    this.db.transaction(() => {
      this.db.prepare('DELETE FROM member_roles WHERE channel_id = ? AND user_id = ?').run(channelId, userId);
      const insert = this.db.prepare('INSERT INTO member_roles (channel_id, user_id, role_id) VALUES (?, ?, ?)');
      for (const id of roleIds) insert.run(channelId, userId, id);
    })();
  }
}
