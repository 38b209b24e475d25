import assert from 'node:assert/strict';
import { chmodSync, mkdirSync, mkdtempSync, readdirSync, rmSync, statSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { PassThrough } from 'node:stream';
import { after, describe, it } from 'node:test';
import Database from 'better-sqlite3';
import { loadConfig } from '../src/config.js';
import { secureDataDir } from '../src/data-dir.js';
import { migrate, MIGRATIONS, openDatabase } from '../src/db.js';
import { hashToken } from '../src/auth.js';
import { startService, type Service } from '../src/service.js';
import { api, Client, connectClient, register, settle, type TestUser } from './helpers.js';

const folders: string[] = [];
function tempFolder(): string {
  const dir = mkdtempSync(join(tmpdir(), 'zefra-storage-test-'));
  folders.push(dir);
  return dir;
}
after(() => {
  for (const dir of folders) rmSync(dir, { recursive: true, force: true });
});

/** A real service on the given data folder; its log lines are kept. */
async function serviceOn(dataDir: string): Promise<{ svc: Service; lines: { level: number; msg: string; path?: string; from?: string; to?: string }[] }> {
  const lines: { level: number; msg: string }[] = [];
  const logStream = new PassThrough();
  logStream.on('data', (d) => lines.push(...d.toString().split('\n').filter(Boolean).map((l: string) => JSON.parse(l))));
  const config = loadConfig({ ...process.env, ZEFRA_PORT: '0', ZEFRA_DATA_DIR: dataDir, ZEFRA_LOG_LEVEL: 'info' });
  const svc = await startService(config, { logStream });
  return { svc, lines };
}

const mode = (path: string) => (statSync(path).mode & 0o777).toString(8);

describe('chosen status across a restart', () => {
  it('shows friends the saved status from the first moment after a restart, before the client says it again', async () => {
    const dataDir = tempFolder();
    let { svc } = await serviceOn(dataDir);
    const friend = await register(svc);
    const chosen: [string, string | undefined, string][] = [
      ['invisible', 'invisible', 'offline'],
      ['do not disturb', 'dnd', 'dnd'],
      ['away', 'afk', 'afk'],
      ['never chose', undefined, 'online'],
      ['invisible, then back online', 'online', 'online'],
    ];
    const users: TestUser[] = [];
    for (const [label, status] of chosen) {
      const user = await register(svc);
      users.push(user);
      const sent = await api(svc, 'POST', '/api/friends/requests', { username: friend.username }, user.token);
      assert.equal((await api(svc, 'POST', `/api/friends/requests/${sent.body.friendshipId}/accept`, undefined, friend.token)).status, 204);
      if (status === undefined) continue;
      const c = await connectClient(svc, user);
      if (label.startsWith('invisible, then')) assert.deepEqual(await c.request('user:status', { status: 'invisible' }), { ok: true });
      assert.deepEqual(await c.request('user:status', { status }), { ok: true }, label);
      c.close();
    }
    await settle();
    await svc.close();

    ({ svc } = await serviceOn(dataDir));
    try {
      const watcher = await connectClient(svc, friend);
      const clients: Client[] = [watcher];
      try {
        for (const user of users) clients.push(await connectClient(svc, user));
        for (const [i, [, , seen]] of chosen.entries()) {
          if (seen !== 'offline') await watcher.next('presence:update', (p) => p.username === users[i]!.username && p.status === seen);
        }
        await settle(300);
        for (const [i, [label, , seen]] of chosen.entries()) {
          const told = watcher.received('presence:update').filter((p) => p.username === users[i]!.username).map((p) => p.status);
          assert.ok(told.every((status) => status === seen), `${label}: the friend is told ${JSON.stringify(told)}, never other than ${seen}`);
        }
        const again = await connectClient(svc, friend);
        clients.push(again);
        const bulk = await again.next('presence:bulk');
        for (const [i, [label, , seen]] of chosen.entries()) {
          assert.equal(bulk.find((p: { username: string }) => p.username === users[i]!.username)?.status, seen, `${label}: in the friend's list`);
        }
      } finally {
        for (const c of clients) c.close();
      }
    } finally {
      await svc.close();
    }
  });
});

describe('existing databases', () => {
  it('keeps tokens of a database made before token lifetimes, counting their lifetime from the upgrade', () => {
    const step = MIGRATIONS.findIndex((m) => m.includes('user_statuses'));
    assert.ok(step > 0);
    const db = new Database(':memory:');
    migrate(db, MIGRATIONS.slice(0, step));
    db.prepare("INSERT INTO users (id, username, created_at) VALUES ('u1', 'veterana', 0)").run();
    // A token issued long ago, before tokens had a last use.
    db.prepare("INSERT INTO tokens (token_hash, user_id, created_at) VALUES (?, 'u1', 0)").run(hashToken('a'.repeat(64)));
    migrate(db);
    const row = db.prepare('SELECT last_used_at FROM tokens').get() as { last_used_at: number };
    assert.ok(Date.now() - row.last_used_at < 10_000, 'starts its lifetime now');
    db.prepare("INSERT INTO user_statuses (user_id, status) VALUES ('u1', 'invisible')").run();
    assert.throws(() => db.prepare("INSERT INTO user_statuses (user_id, status) VALUES ('u1', 'bogus')").run(), /CHECK|UNIQUE/);
    db.close();
  });
});

describe('data folder permissions', () => {
  it('tightens a loose folder and its files at start and says so in the log', async () => {
    const dataDir = join(tempFolder(), 'data');
    // An existing database with its files and something else beside it, all readable by everyone.
    openDatabase(dataDir).close();
    writeFileSync(join(dataDir, 'notes.txt'), 'x');
    mkdirSync(join(dataDir, 'old'));
    writeFileSync(join(dataDir, 'old', 'backup.sqlite3'), 'x');
    chmodSync(dataDir, 0o755);
    for (const f of ['service.sqlite3', 'notes.txt', 'old/backup.sqlite3']) chmodSync(join(dataDir, f), 0o644);
    chmodSync(join(dataDir, 'old'), 0o755);

    const { svc, lines } = await serviceOn(dataDir);
    try {
      assert.equal(mode(dataDir), '700');
      assert.equal(mode(join(dataDir, 'old')), '700');
      for (const f of readdirSync(dataDir)) if (f !== 'old') assert.equal(mode(join(dataDir, f)), '600', f);
      assert.equal(mode(join(dataDir, 'old', 'backup.sqlite3')), '600');
      const tightened = lines.filter((l) => l.msg === 'data folder: permissions tightened to owner-only');
      assert.ok(tightened.every((l) => l.level === 40), 'at warn level');
      assert.deepEqual(
        tightened.map((l) => [l.path!.slice(dataDir.length), l.from, l.to]).sort(),
        [['', '755', '700'], ['/notes.txt', '644', '600'], ['/old', '755', '700'], ['/old/backup.sqlite3', '644', '600'], ['/service.sqlite3', '644', '600']],
      );
    } finally {
      await svc.close();
    }
    const quiet = await serviceOn(dataDir);
    await quiet.svc.close();
    assert.deepEqual(quiet.lines.filter((l) => l.msg.startsWith('data folder')), [], 'nothing to say the next time');
  });

  it('creates a new database owner-only, with its journal files', async () => {
    const dataDir = join(tempFolder(), 'fresh');
    const { svc, lines } = await serviceOn(dataDir);
    try {
      assert.equal(mode(dataDir), '700');
      const files = readdirSync(dataDir).sort();
      assert.deepEqual(files, ['service.sqlite3', 'service.sqlite3-shm', 'service.sqlite3-wal']);
      for (const f of files) assert.equal(mode(join(dataDir, f)), '600', f);
      assert.deepEqual(lines.filter((l) => l.msg.startsWith('data folder')), []);
    } finally {
      await svc.close();
    }
  });

  it('leaves tight modes and symbolic links alone', () => {
    const dir = tempFolder();
    const outside = join(tempFolder(), 'shared.txt');
    writeFileSync(outside, 'x');
    chmodSync(outside, 0o644);
    writeFileSync(join(dir, 'a'), 'x');
    chmodSync(join(dir, 'a'), 0o600);
    symlinkSync(outside, join(dir, 'link'));
    chmodSync(dir, 0o700);
    assert.deepEqual(secureDataDir(dir), []);
    assert.equal(mode(outside), '644', 'a link\'s target is not ours to change');
  });
});
