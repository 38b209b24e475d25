import type { DB } from '../db.js';
import { picturePath, pictureVersion, type PictureOwner } from '../domain/pictures.js';

export interface StoredPicture {
  version: string;
  bytes: Buffer;
}

/** What an owner's picture becomes: stored bytes, or a URL kept as it is (null: none). */
export type PictureChange = { bytes: Buffer } | { url: string | null };

// Table and URL column per owner; fixed names, never from input.
const TABLES = {
  user: { pictures: 'user_pictures', key: 'user_id', owners: 'users', column: 'avatar_url' },
  channel: { pictures: 'channel_pictures', key: 'channel_id', owners: 'channels', column: 'image_url' },
} as const;

/**
 * Pictures of users and channels, kept once here; the owner's row holds only the URL they are
 * served under, so records that name a user or a channel stay small.
 */
export class Pictures {
  constructor(private db: DB) {}

  get(owner: PictureOwner, id: string): StoredPicture | undefined {
    const t = TABLES[owner];
    return this.db.prepare(`SELECT version, bytes FROM ${t.pictures} WHERE ${t.key} = ?`).get(id) as StoredPicture | undefined;
  }

  /** Stores the bytes or drops the stored copy, and points the owner's row at the result, together. */
  apply(owner: PictureOwner, id: string, change: PictureChange): void {
    const t = TABLES[owner];
    this.db.transaction(() => {
      if ('bytes' in change) {
        const version = pictureVersion(change.bytes);
        this.db.prepare(
          `INSERT INTO ${t.pictures} (${t.key}, version, bytes) VALUES (?, ?, ?)
           ON CONFLICT (${t.key}) DO UPDATE SET version = excluded.version, bytes = excluded.bytes`,
        ).run(id, version, change.bytes);
        this.db.prepare(`UPDATE ${t.owners} SET ${t.column} = ? WHERE id = ?`).run(picturePath(owner, id, version), id);
      } else {
        this.db.prepare(`DELETE FROM ${t.pictures} WHERE ${t.key} = ?`).run(id);
        this.db.prepare(`UPDATE ${t.owners} SET ${t.column} = ? WHERE id = ?`).run(change.url, id);
      }
    })();
  }

  /** Owners whose row still holds a picture inline, from before pictures were stored apart. */
  inlineDataUrls(owner: PictureOwner): { id: string; url: string }[] {
    const t = TABLES[owner];
    return this.db.prepare(`SELECT id, ${t.column} AS url FROM ${t.owners} WHERE ${t.column} LIKE 'data:%'`).all() as { id: string; url: string }[];
  }

  /** Like `apply` with bytes, but only while the row still holds `inline`: a newer change wins. */
  replaceInline(owner: PictureOwner, id: string, inline: string, bytes: Buffer): boolean {
    const t = TABLES[owner];
    return this.db.transaction(() => {
      const row = this.db.prepare(`SELECT ${t.column} AS url FROM ${t.owners} WHERE id = ?`).get(id) as { url: string | null } | undefined;
      if (row?.url !== inline) return false;
      this.apply(owner, id, { bytes });
      return true;
    })();
  }
}
