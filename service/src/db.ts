import Database from 'better-sqlite3';
import { closeSync, mkdirSync, openSync } from 'node:fs';
import { join } from 'node:path';

export type DB = Database.Database;

/**
 * Schema history. Each entry moves the database from version index to index + 1; entries are
 * never edited once released, only appended.
 */
export const MIGRATIONS: string[] = [
  `
  CREATE TABLE users (
    id TEXT PRIMARY KEY,
    username TEXT NOT NULL UNIQUE COLLATE NOCASE,
    password_hash TEXT,
    email TEXT,
    avatar_url TEXT,
    created_at INTEGER NOT NULL
  );
  CREATE TABLE tokens (
    token_hash TEXT PRIMARY KEY,
    user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    created_at INTEGER NOT NULL
  );
  CREATE INDEX tokens_user ON tokens(user_id);
  CREATE TABLE channels (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    image_url TEXT,
    invite_code TEXT NOT NULL UNIQUE,
    owner_id TEXT NOT NULL REFERENCES users(id),
    created_at INTEGER NOT NULL
  );
  CREATE TABLE channel_members (
    channel_id TEXT NOT NULL REFERENCES channels(id) ON DELETE CASCADE,
    user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    role TEXT NOT NULL CHECK (role IN ('owner', 'admin', 'member')),
    joined_seq INTEGER NOT NULL,
    PRIMARY KEY (channel_id, user_id)
  );
  CREATE INDEX channel_members_user ON channel_members(user_id);
  CREATE TABLE rooms (
    id TEXT PRIMARY KEY,
    channel_id TEXT NOT NULL REFERENCES channels(id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    parent_id TEXT REFERENCES rooms(id) ON DELETE CASCADE,
    is_command INTEGER NOT NULL DEFAULT 0,
    tactical_ship_id TEXT,
    tactical_view_mode TEXT CHECK (tactical_view_mode IN ('top', 'side')),
    seq INTEGER NOT NULL
  );
  CREATE INDEX rooms_channel ON rooms(channel_id);
  CREATE UNIQUE INDEX rooms_one_command ON rooms(channel_id) WHERE is_command = 1;
  CREATE TABLE roles (
    id TEXT PRIMARY KEY,
    channel_id TEXT NOT NULL REFERENCES channels(id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    color TEXT,
    permissions TEXT NOT NULL DEFAULT '[]',
    position INTEGER NOT NULL,
    is_everyone INTEGER NOT NULL DEFAULT 0
  );
  CREATE INDEX roles_channel ON roles(channel_id);
  CREATE TABLE member_roles (
    channel_id TEXT NOT NULL,
    user_id TEXT NOT NULL,
    role_id TEXT NOT NULL REFERENCES roles(id) ON DELETE CASCADE,
    PRIMARY KEY (user_id, role_id),
    FOREIGN KEY (channel_id, user_id) REFERENCES channel_members(channel_id, user_id) ON DELETE CASCADE
  );
  CREATE INDEX member_roles_channel ON member_roles(channel_id);
  `,
  `
  CREATE TABLE chat_messages (
    id TEXT PRIMARY KEY,
    scope TEXT NOT NULL,
    channel_id TEXT NOT NULL REFERENCES channels(id) ON DELETE CASCADE,
    room_id TEXT REFERENCES rooms(id) ON DELETE CASCADE,
    user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    content TEXT NOT NULL,
    created_at INTEGER NOT NULL
  );
  CREATE INDEX chat_messages_page ON chat_messages(scope, created_at, id);
  CREATE INDEX chat_messages_room ON chat_messages(room_id) WHERE room_id IS NOT NULL;
  CREATE INDEX chat_messages_channel ON chat_messages(channel_id);
  CREATE TABLE direct_messages (
    id TEXT PRIMARY KEY,
    pair TEXT NOT NULL,
    from_user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    to_user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    content TEXT NOT NULL,
    created_at INTEGER NOT NULL,
    read_at INTEGER,
    deleted_at INTEGER
  );
  CREATE INDEX direct_messages_page ON direct_messages(pair, created_at, id);
  CREATE INDEX direct_messages_from ON direct_messages(from_user_id);
  CREATE INDEX direct_messages_to ON direct_messages(to_user_id);
  CREATE INDEX direct_messages_unread ON direct_messages(to_user_id, from_user_id) WHERE read_at IS NULL;
  CREATE TABLE friendships (
    id TEXT PRIMARY KEY,
    pair TEXT NOT NULL UNIQUE,
    requester_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    addressee_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    status TEXT NOT NULL CHECK (status IN ('pending', 'accepted')),
    created_at INTEGER NOT NULL
  );
  CREATE INDEX friendships_requester ON friendships(requester_id);
  CREATE INDEX friendships_addressee ON friendships(addressee_id);
  `,
  `
  ALTER TABLE tokens ADD COLUMN last_used_at INTEGER NOT NULL DEFAULT 0;
  UPDATE tokens SET last_used_at = CAST(strftime('%s', 'now') AS INTEGER) * 1000;
  CREATE TABLE user_statuses (
    user_id TEXT PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
    status TEXT NOT NULL CHECK (status IN ('online', 'afk', 'dnd', 'invisible'))
  );
  `,
  `
  CREATE TABLE user_pictures (
    user_id TEXT PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
    version TEXT NOT NULL,
    bytes BLOB NOT NULL
  );
  CREATE TABLE channel_pictures (
    channel_id TEXT PRIMARY KEY REFERENCES channels(id) ON DELETE CASCADE,
    version TEXT NOT NULL,
    bytes BLOB NOT NULL
  );
  `,
  `
  CREATE TABLE fleet_ships (
    id TEXT PRIMARY KEY,
    channel_id TEXT NOT NULL REFERENCES channels(id) ON DELETE CASCADE,
    ship_id TEXT NOT NULL,
    view_mode TEXT NOT NULL CHECK (view_mode IN ('top', 'side')),
    pos_x REAL NOT NULL,
    pos_y REAL NOT NULL,
    room_id TEXT REFERENCES rooms(id) ON DELETE SET NULL
  );
  CREATE INDEX fleet_ships_channel ON fleet_ships(channel_id);
  CREATE INDEX fleet_ships_room ON fleet_ships(room_id) WHERE room_id IS NOT NULL;
  CREATE TABLE events (
    id TEXT PRIMARY KEY,
    channel_id TEXT NOT NULL REFERENCES channels(id) ON DELETE CASCADE,
    creator_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    title TEXT NOT NULL,
    description TEXT,
    starts_at INTEGER NOT NULL,
    duration_min INTEGER NOT NULL CHECK (duration_min BETWEEN 1 AND 1440),
    room_id TEXT REFERENCES rooms(id) ON DELETE SET NULL,
    color TEXT NOT NULL
  );
  CREATE INDEX events_channel_start ON events(channel_id, starts_at, id);
  CREATE INDEX events_room ON events(room_id) WHERE room_id IS NOT NULL;
  CREATE TABLE event_rsvps (
    event_id TEXT NOT NULL REFERENCES events(id) ON DELETE CASCADE,
    user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    status TEXT NOT NULL CHECK (status IN ('going', 'maybe', 'declined')),
    PRIMARY KEY (event_id, user_id)
  );
  CREATE TABLE availability_blocks (
    channel_id TEXT NOT NULL,
    user_id TEXT NOT NULL,
    day_of_week INTEGER NOT NULL CHECK (day_of_week BETWEEN 0 AND 6),
    start_min INTEGER NOT NULL,
    end_min INTEGER NOT NULL,
    CHECK (start_min >= 0 AND start_min < end_min AND end_min <= 1440),
    PRIMARY KEY (channel_id, user_id, day_of_week, start_min),
    FOREIGN KEY (channel_id, user_id) REFERENCES channel_members(channel_id, user_id) ON DELETE CASCADE
  );
  `,
  `
  CREATE TABLE whiteboard_segments (
    id INTEGER PRIMARY KEY,
    channel_id TEXT NOT NULL REFERENCES channels(id) ON DELETE CASCADE,
    from_x REAL NOT NULL,
    from_y REAL NOT NULL,
    to_x REAL NOT NULL,
    to_y REAL NOT NULL,
    color TEXT NOT NULL,
    line_width REAL NOT NULL
  );
  CREATE INDEX whiteboard_segments_channel ON whiteboard_segments(channel_id, id);
  CREATE TABLE channel_notes (
    channel_id TEXT PRIMARY KEY REFERENCES channels(id) ON DELETE CASCADE,
    content TEXT NOT NULL,
    updated_by TEXT REFERENCES users(id) ON DELETE SET NULL,
    updated_at INTEGER NOT NULL
  );
  CREATE TABLE documents (
    id TEXT PRIMARY KEY,
    channel_id TEXT NOT NULL REFERENCES channels(id) ON DELETE CASCADE,
    filename TEXT NOT NULL UNIQUE,
    original_name TEXT NOT NULL,
    mime_type TEXT NOT NULL,
    size INTEGER NOT NULL CHECK (size > 0),
    uploaded_by TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    created_at INTEGER NOT NULL
  );
  CREATE INDEX documents_channel ON documents(channel_id);
  `,
  `
  CREATE TABLE plugin_revocations (
    plugin_id TEXT PRIMARY KEY,
    revoked_at INTEGER NOT NULL
  );
  CREATE TABLE plugin_installs (
    channel_id TEXT NOT NULL REFERENCES channels(id) ON DELETE CASCADE,
    plugin_id TEXT NOT NULL,
    version TEXT NOT NULL,
    enabled INTEGER NOT NULL CHECK (enabled IN (0, 1)),
    installed_by TEXT REFERENCES users(id) ON DELETE SET NULL,
    installed_at INTEGER NOT NULL,
    PRIMARY KEY (channel_id, plugin_id)
  );
  CREATE INDEX plugin_installs_plugin ON plugin_installs(plugin_id);
  CREATE TABLE plugin_data (
    channel_id TEXT NOT NULL REFERENCES channels(id) ON DELETE CASCADE,
    plugin_id TEXT NOT NULL,
    key TEXT NOT NULL,
    value TEXT NOT NULL,
    size INTEGER NOT NULL CHECK (size > 0),
    PRIMARY KEY (channel_id, plugin_id, key)
  );
  `,
];

export function migrate(db: DB, migrations: string[] = MIGRATIONS): number {
  const current = db.pragma('user_version', { simple: true }) as number;
  if (current > migrations.length) {
    throw new Error(`database schema version ${current} is newer than this service (${migrations.length})`);
  }
  for (let v = current; v < migrations.length; v++) {
    db.transaction(() => {
      db.exec(migrations[v]!);
      db.pragma(`user_version = ${v + 1}`);
    })();
  }
  return migrations.length;
}

export function openDatabase(dataDir: string | ':memory:'): DB {
  let db: DB;
  if (dataDir === ':memory:') {
    db = new Database(':memory:');
  } else {
    mkdirSync(dataDir, { recursive: true, mode: 0o700 });
    const file = join(dataDir, 'service.sqlite3');
    // Made owner-only before SQLite opens it: its -wal and -shm files take the database's mode.
    closeSync(openSync(file, 'a', 0o600));
    db = new Database(file);
    db.pragma('journal_mode = WAL');
  }
  db.pragma('foreign_keys = ON');
  db.pragma('busy_timeout = 5000');
  migrate(db);
  return db;
}

export function now(): number {
  return Date.now();
}
