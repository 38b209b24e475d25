import { randomBytes, randomUUID } from 'node:crypto';
import { now, type DB } from '../db.js';
import type { Members, Membership } from './members.js';
import type { Roles } from './roles.js';

export interface ChannelRow {
  id: string;
  name: string;
  image_url: string | null;
  invite_code: string;
  owner_id: string;
}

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

// Unambiguous characters only, since people type invite codes by hand.
const INVITE_ALPHABET = 'ABCDEFGHJKLMNPQRSTUVWXYZ23456789';

export function newInviteCode(): string {
  const bytes = randomBytes(10);
  let code = '';
  for (const b of bytes) code += INVITE_ALPHABET[b % INVITE_ALPHABET.length];
  return code;
}

export class Channels {
  constructor(private db: DB, private members: Members, private roles: Roles) {}

  byId(id: string): ChannelRow | undefined {
    return this.db.prepare('SELECT * FROM channels WHERE id = ?').get(id) as ChannelRow | undefined;
  }

  byInvite(code: string): ChannelRow | undefined {
    return this.db.prepare('SELECT * FROM channels WHERE invite_code = ?').get(code) as ChannelRow | undefined;
  }

  /** The user's channels, in the order they joined them. */
  forUser(userId: string): ChannelRow[] {
    return this.db.prepare(
      `SELECT channels.* FROM channels JOIN channel_members m ON m.channel_id = channels.id
       WHERE m.user_id = ? ORDER BY m.joined_seq`,
    ).all(userId) as ChannelRow[];
  }

  /** A channel comes with its base role and its owner as first member, or not at all. */
  create(ownerId: string, name: string): ChannelRow {
    const row: ChannelRow = { id: randomUUID(), name, image_url: null, invite_code: newInviteCode(), owner_id: ownerId };
    this.db.transaction(() => {
      this.db.prepare('INSERT INTO channels (id, name, image_url, invite_code, owner_id, created_at) VALUES (?, ?, ?, ?, ?, ?)')
        .run(row.id, row.name, row.image_url, row.invite_code, row.owner_id, now());
      this.roles.createEveryone(row.id);
      this.members.add(row.id, ownerId, 'owner');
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
}
