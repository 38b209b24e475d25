import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { PassThrough } from 'node:stream';
import Database from 'better-sqlite3';
import { bearerFrom, hashPassword, hashToken, newToken, verifyPassword } from '../src/auth.js';
import { ConfigError, helpText, loadConfig, originAllowed, SETTINGS } from '../src/config.js';
import { migrate, MIGRATIONS, openDatabase } from '../src/db.js';
import {
  effectivePermissions, mayGrant, mayManage, mayModerateVoice, outranks, PERMISSIONS,
} from '../src/domain/permissions.js';
import {
  AVATAR_DATA_MAX, AVATAR_HTTPS_MAX, checkAvatarUrl, checkChannelImage, checkColor, checkName, checkSessionId, checkUsername,
} from '../src/domain/validation.js';
import { clientAddressKey } from '../src/domain/client-address.js';
import { GoogleSessions } from '../src/http/google-sessions.js';
import { createHttpApp } from '../src/http/app.js';
import { noopNotifier } from '../src/notifier.js';
import { createStores } from '../src/store/stores.js';
import { ConnectionLimit } from '../src/realtime/connection-limit.js';
import { Occupancy } from '../src/realtime/occupancy.js';

describe('permissions', () => {
  it('lists the eleven permission names in display order', () => {
    assert.deepEqual(PERMISSIONS, [
      'manage_channel', 'manage_roles', 'manage_rooms', 'manage_members', 'manage_plugins', 'manage_messages',
      'create_invite', 'mute_members', 'move_members', 'manage_events', 'manage_documents',
    ]);
  });

  it('gives owners everything and others the union of their roles in canonical order', () => {
    assert.deepEqual(effectivePermissions('owner', []), [...PERMISSIONS]);
    assert.deepEqual(effectivePermissions('admin', [['move_members'], ['manage_rooms', 'move_members']]), ['manage_rooms', 'move_members']);
    assert.deepEqual(effectivePermissions('member', [['bogus', 'manage_events']]), ['manage_events']);
  });

  it('decides management, voice moderation, rank and granting', () => {
    const cases: [string, boolean, boolean][] = [
      ['owner', mayManage('owner', [], 'manage_rooms'), true],
      ['admin without role', mayManage('admin', [], 'manage_rooms'), true],
      ['member without role', mayManage('member', [], 'manage_rooms'), false],
      ['member with role', mayManage('member', ['manage_rooms'], 'manage_rooms'), true],
      ['admin cannot move without move_members', mayModerateVoice('admin', []), false],
      ['member with move_members moves', mayModerateVoice('member', ['move_members']), true],
      ['owner moves', mayModerateVoice('owner', []), true],
      ['admin outranks member', outranks('admin', 'member'), true],
      ['admin does not outrank admin', outranks('admin', 'admin'), false],
      ['member does not outrank owner', outranks('member', 'owner'), false],
      ['role manager grants what it holds', mayGrant('member', ['manage_roles', 'move_members'], ['move_members']), true],
      ['role manager cannot grant beyond', mayGrant('member', ['manage_roles'], ['manage_channel']), false],
      ['admin grants anything', mayGrant('admin', [], ['manage_channel']), true],
    ];
    for (const [label, got, want] of cases) assert.equal(got, want, label);
  });
});

describe('validation', () => {
  it('checks user names', () => {
    assert.deepEqual(checkUsername('  abc '), { ok: true, value: 'abc' });
    for (const bad of ['ab', 'x'.repeat(33), 'a\nbc', '   ']) assert.equal(checkUsername(bad).ok, false, JSON.stringify(bad));
    assert.equal(checkUsername('x'.repeat(32)).ok, true);
  });

  it('checks avatar URLs', () => {
    const png = 'data:image/png;base64,iVBORw0KGgo=';
    const cases: [string | null, boolean][] = [
      [null, true],
      ['https://example.org/a.png', true],
      ['https://example.org/' + 'a'.repeat(AVATAR_HTTPS_MAX - 20), true],
      ['https://example.org/' + 'a'.repeat(AVATAR_HTTPS_MAX), false],
      ['http://example.org/a.png', false],
      ['javascript:alert(1)', false],
      ['not a url', false],
      [png, true],
      ['data:image/png;base64,' + 'A'.repeat(AVATAR_DATA_MAX), false],
      ['data:image/svg+xml;base64,PHN2Zz4=', false],
      ['data:text/html;base64,PGI+', false],
      ['data:image/png;base64,###', false],
    ];
    for (const [value, ok] of cases) assert.equal(checkAvatarUrl(value).ok, ok, String(value).slice(0, 60));
  });

  it('checks channel pictures, names, colours and session ids', () => {
    assert.equal(checkChannelImage('data:image/jpeg;base64,/9j/4AAQ').ok, true);
    assert.equal(checkChannelImage('data:image/png;base64,iVBO').ok, false);
    assert.equal(checkChannelImage('https://example.org/a.jpg').ok, false);
    assert.equal(checkChannelImage(null).ok, true);
    assert.deepEqual(checkName('  Carrack ', 64, 'x'), { ok: true, value: 'Carrack' });
    assert.equal(checkName('', 64, 'x').ok, false);
    assert.equal(checkName('x'.repeat(65), 64, 'x').ok, false);
    assert.deepEqual(checkColor('#5865F2'), { ok: true, value: '#5865f2' });
    assert.equal(checkColor('red').ok, false);
    assert.equal(checkColor(null).ok, true);
    assert.equal(checkSessionId(crypto.randomUUID()).ok, true);
    for (const bad of ['short', '../../etc/passwd-aaaaaaaa', 42, undefined, 'a'.repeat(129)]) {
      assert.equal(checkSessionId(bad).ok, false, String(bad));
    }
  });
});

describe('auth primitives', () => {
  it('hashes passwords with scrypt and verifies them', async () => {
    const stored = await hashPassword('s3cret-pass');
    assert.match(stored, /^scrypt\$16384\$8\$1\$[0-9a-f]{32}\$[0-9a-f]{128}$/);
    assert.equal(await verifyPassword('s3cret-pass', stored), true);
    assert.equal(await verifyPassword('s3cret-pasS', stored), false);
    assert.equal(await verifyPassword('anything', null), false);
    assert.notEqual(await hashPassword('s3cret-pass'), stored, 'salted');
  });

  it('makes 32-byte hex tokens, hashes them with SHA-256 and parses bearer headers', () => {
    const t = newToken();
    assert.match(t, /^[0-9a-f]{64}$/);
    assert.notEqual(newToken(), t);
    assert.equal(hashToken('abc'), 'ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad');
    assert.equal(bearerFrom(`Bearer ${t}`), t);
    for (const bad of [undefined, '', t, `Basic ${t}`, `Bearer ${t}x`, 'Bearer short']) assert.equal(bearerFrom(bad), null, String(bad));
  });
});

describe('sign-in broker sessions', () => {
  it('answers pending, then done once, then forgets', () => {
    const s = new GoogleSessions();
    const user = { id: 'u', username: 'ana', avatarUrl: null };
    assert.deepEqual(s.poll('sess-0000000000000001'), { status: 'pending' });
    s.open('sess-0000000000000001', '127.0.0.1');
    assert.deepEqual(s.poll('sess-0000000000000001'), { status: 'pending' });
    assert.equal(s.complete('sess-0000000000000001', 'tok', user), true);
    assert.equal(s.complete('sess-0000000000000001', 'tok2', user), false, 'bound once');
    assert.deepEqual(s.poll('sess-0000000000000001'), { status: 'done', token: 'tok', user });
    assert.deepEqual(s.poll('sess-0000000000000001'), { status: 'pending' });
    assert.equal(s.size, 0);
  });

  it('expires sessions after ten minutes', () => {
    let t = 0;
    const s = new GoogleSessions(() => t);
    s.open('sess-a000000000000000', '127.0.0.1');
    s.open('sess-b000000000000000', '127.0.0.1');
    t = 10 * 60 * 1000 - 1;
    assert.equal(s.complete('sess-a000000000000000', 'tok', { id: 'u', username: 'ana', avatarUrl: null }), true);
    t = 10 * 60 * 1000;
    assert.equal(s.isOpen('sess-b000000000000000'), false);
    assert.deepEqual(s.poll('sess-a000000000000000'), { status: 'pending' }, 'a finished session also expires');
    assert.equal(s.size, 0);
  });

  it('caps the number of pending sessions', () => {
    const s = new GoogleSessions(Date.now, 1000, 2);
    assert.equal(s.open('sess-1000000000000000', '10.0.0.1'), true);
    assert.equal(s.open('sess-2000000000000000', '10.0.0.2'), true);
    assert.equal(s.open('sess-3000000000000000', '10.0.0.3'), false);
    assert.equal(s.open('sess-1000000000000000', '10.0.0.1'), true, 'reopening a known one is fine');
  });

  it('bounds pending sessions per client address; completing or expiring frees the slot at once', () => {
    let t = 0;
    const s = new GoogleSessions(() => t, 1000, 100, 2);
    const user = { id: 'u', username: 'ana', avatarUrl: null };
    assert.equal(s.open('sess-a1', '10.0.0.1'), true);
    assert.equal(s.open('sess-a2', '::ffff:10.0.0.1'), true);
    assert.equal(s.open('sess-a3', '10.0.0.1'), false, 'the address holds its bound');
    assert.equal(s.open('sess-b1', '10.0.0.2'), true, 'another address still starts one');
    assert.equal(s.complete('sess-a1', 'tok', user), true);
    assert.equal(s.open('sess-a3', '10.0.0.1'), true, 'completing freed a slot');
    assert.equal(s.open('sess-a4', '10.0.0.1'), false);
    t = 1000;
    assert.equal(s.open('sess-a4', '10.0.0.1'), true, 'expiry freed the slots');
    assert.equal(s.open('sess-a5', '10.0.0.1'), true);
  });

  it('keeps as many finished, uncollected sessions per address, dropping the oldest', () => {
    const s = new GoogleSessions(Date.now, 1000, 100, 2);
    const user = { id: 'u', username: 'ana', avatarUrl: null };
    for (const [id, address] of [['sess-a1', '10.0.0.1'], ['sess-b1', '10.0.0.2'], ['sess-a2', '10.0.0.1'], ['sess-a3', '10.0.0.1']]) {
      assert.equal(s.open(id!, address!), true, id);
      assert.equal(s.complete(id!, `tok-${id}`, user), true, id);
    }
    assert.deepEqual(s.poll('sess-a1'), { status: 'pending' }, 'the oldest of the address went');
    for (const id of ['sess-a2', 'sess-a3', 'sess-b1']) assert.equal(s.poll(id).status, 'done', id);
  });
});

describe('client addresses', () => {
  it('counts IPv4 as it is, IPv4-mapped IPv6 as IPv4 and IPv6 by its /64 network', () => {
    const cases: [string, string][] = [
      ['127.0.0.1', '127.0.0.1'],
      ['::ffff:192.0.2.7', '192.0.2.7'],
      ['::FFFF:192.0.2.7', '192.0.2.7'],
      ['2001:db8:1:2::1', '2001:db8:1:2::/64'],
      ['2001:0db8:0001:0002:ffff:1:2:3', '2001:db8:1:2::/64'],
      ['2001:db8:1:3::1', '2001:db8:1:3::/64'],
      ['2001:db8::1', '2001:db8:0:0::/64'],
      ['fe80::1%eth0', 'fe80:0:0:0::/64'],
      ['::1', '0:0:0:0::/64'],
      ['64:ff9b:1:2::192.0.2.7', '64:ff9b:1:2::/64'],
      ['::', '0:0:0:0::/64'],
    ];
    for (const [address, key] of cases) assert.equal(clientAddressKey(address), key, address);
  });
});

describe('occupancy', () => {
  it('tracks sockets, rooms and distinct users', () => {
    const o = new Occupancy();
    assert.equal(o.connect('s1', 'u1'), true);
    assert.equal(o.connect('s2', 'u1'), false);
    o.connect('s3', 'u2');
    assert.equal(o.enter('s1', 'r1', 'c1'), false);
    assert.equal(o.enter('s3', 'r1', 'c1'), false);
    assert.equal(o.enter('s2', 'r1', 'c1'), true, 'u1 was already there on s1');
    assert.deepEqual(o.usersIn('r1'), ['u1', 'u2']);
    assert.deepEqual(o.exit('s1'), { roomId: 'r1', channelId: 'c1', userStillPresent: true });
    assert.deepEqual(o.exit('s2'), { roomId: 'r1', channelId: 'c1', userStillPresent: false });
    assert.equal(o.exit('s2'), undefined);
    o.enter('s3', 'r2', 'c1');
    assert.deepEqual(o.usersIn('r1'), [], 'entering another room leaves the first');
    assert.deepEqual(o.occupiedRooms(), ['r2']);
    assert.equal(o.disconnect('s1'), false);
    assert.equal(o.disconnect('s2'), true);
    assert.equal(o.disconnect('s3'), true);
    assert.deepEqual(o.occupiedRooms(), [], 'disconnect leaves the room');
  });

  it('shows invisible and disconnected users as offline and keeps the chosen status', () => {
    const o = new Occupancy();
    assert.equal(o.publicStatus('u1'), 'offline');
    o.connect('s1', 'u1');
    assert.equal(o.publicStatus('u1'), 'online');
    o.setStatus('u1', 'dnd');
    assert.equal(o.publicStatus('u1'), 'dnd');
    o.setStatus('u1', 'invisible');
    assert.equal(o.publicStatus('u1'), 'offline');
    o.disconnect('s1');
    o.connect('s2', 'u1');
    assert.equal(o.chosenStatus('u1'), 'invisible');
    assert.equal(o.publicStatus('u1'), 'offline');
  });
});

describe('connection limit', () => {
  it('admits up to the bound per user and frees a place once per released socket', () => {
    const limit = new ConnectionLimit(2);
    assert.equal(limit.admit('s1', 'u1'), true);
    assert.equal(limit.admit('s2', 'u1'), true);
    assert.equal(limit.admit('s1', 'u1'), true, 'a socket already counted is not counted again');
    assert.equal(limit.admit('s3', 'u1'), false);
    assert.equal(limit.admit('s4', 'u2'), true, 'other users keep their own places');
    limit.release('s3');
    assert.equal(limit.countOf('u1'), 2, 'a refused socket holds nothing to release');
    limit.release('s1');
    limit.release('s1');
    assert.equal(limit.countOf('u1'), 1, 'released once');
    assert.equal(limit.admit('s3', 'u1'), true);
    assert.equal(limit.admit('s5', 'u1'), false);
  });
});

describe('configuration', () => {
  it('has defaults and reads overrides', () => {
    const c = loadConfig({ HOME: '/home/z' });
    assert.equal(c.host, '127.0.0.1');
    assert.equal(c.port, 8787);
    assert.equal(c.dataDir, '/home/z/.local/share/zefra-dev-service');
    assert.equal(c.rtcAnnouncedIp, '127.0.0.1');
    assert.equal(c.rtcListenIp, '127.0.0.1');
    assert.equal(c.workerBin, '/home/z/.cache/zefra/mediasoup-worker-3.11.21/mediasoup-worker');
    const lan = loadConfig({ HOME: '/h', XDG_DATA_HOME: '/xdg', ZEFRA_RTC_ANNOUNCED_IP: '192.168.1.20', ZEFRA_PORT: '9000' });
    assert.equal(lan.dataDir, '/xdg/zefra-dev-service');
    assert.equal(lan.rtcListenIp, '0.0.0.0', 'a LAN address needs a wildcard bind');
    assert.equal(lan.port, 9000);
  });

  it('refuses bad values', () => {
    const bad: Record<string, string>[] = [
      { ZEFRA_PORT: 'eighty' },
      { ZEFRA_PORT: '70000' },
      { ZEFRA_RTC_ANNOUNCED_IP: 'my-host' },
      { ZEFRA_RTC_MIN_PORT: '50000', ZEFRA_RTC_MAX_PORT: '40000' },
      { ZEFRA_LOG_LEVEL: 'loud' },
    ];
    for (const env of bad) assert.throws(() => loadConfig({ HOME: '/h', ...env }), ConfigError, JSON.stringify(env));
  });

  it('reads the rate limits: today\'s values by default, valid overrides, clear refusals', () => {
    const limits = (env: Record<string, string>) => {
      const c = loadConfig({ HOME: '/h', ...env });
      return [c.chatBurst, c.chatPerSecond, c.dmBurst, c.dmPerSecond, c.connectionsPerUser,
        c.passwordLimits.freePerAccount, c.passwordLimits.freePerAddress, c.passwordLimits.lockoutFirstMs, c.passwordLimits.lockoutMaxMs];
    };
    assert.deepEqual(limits({}), [10, 2, 10, 1, 10, 5, 20, 30_000, 3_600_000]);
    assert.deepEqual(limits({
      ZEFRA_CHAT_BURST: '3', ZEFRA_CHAT_PER_SECOND: '0.5', ZEFRA_DM_BURST: '4', ZEFRA_DM_PER_SECOND: '2.5', ZEFRA_CONNECTIONS_PER_USER: '2',
      ZEFRA_PASSWORD_FAILURES_PER_ACCOUNT: '3', ZEFRA_PASSWORD_FAILURES_PER_ADDRESS: '50', ZEFRA_LOCKOUT_FIRST_SECONDS: '1.5', ZEFRA_LOCKOUT_MAX_MINUTES: '2',
    }), [3, 0.5, 4, 2.5, 2, 3, 50, 1500, 120_000]);
    const refused: [Record<string, string>, RegExp][] = [
      [{ ZEFRA_CHAT_BURST: '0' }, /ZEFRA_CHAT_BURST must be a whole number above 0 .* got "0"/],
      [{ ZEFRA_CHAT_BURST: '2.5' }, /ZEFRA_CHAT_BURST must be a whole number/],
      [{ ZEFRA_CHAT_PER_SECOND: '-1' }, /ZEFRA_CHAT_PER_SECOND must be a number above 0/],
      [{ ZEFRA_DM_BURST: 'many' }, /ZEFRA_DM_BURST must be a whole number/],
      [{ ZEFRA_DM_PER_SECOND: '0' }, /ZEFRA_DM_PER_SECOND must be a number above 0/],
      [{ ZEFRA_CONNECTIONS_PER_USER: '1001' }, /ZEFRA_CONNECTIONS_PER_USER must be a whole number above 0 and at most 1000/],
      [{ ZEFRA_PASSWORD_FAILURES_PER_ACCOUNT: '1e3' }, /ZEFRA_PASSWORD_FAILURES_PER_ACCOUNT must be a whole number/],
      [{ ZEFRA_PASSWORD_FAILURES_PER_ADDRESS: 'x' }, /ZEFRA_PASSWORD_FAILURES_PER_ADDRESS must be a whole number/],
      [{ ZEFRA_LOCKOUT_FIRST_SECONDS: '0' }, /ZEFRA_LOCKOUT_FIRST_SECONDS must be a number above 0/],
      [{ ZEFRA_LOCKOUT_FIRST_SECONDS: '120', ZEFRA_LOCKOUT_MAX_MINUTES: '1' }, /ZEFRA_LOCKOUT_MAX_MINUTES is shorter than ZEFRA_LOCKOUT_FIRST_SECONDS/],
    ];
    for (const [env, message] of refused) assert.throws(() => loadConfig({ HOME: '/h', ...env }), (e: unknown) => e instanceof ConfigError && message.test(e.message), JSON.stringify(env));
  });

  it('matches CORS origins exactly or by any-port pattern', () => {
    const allowed = ['zefra://app', 'http://127.0.0.1:*'];
    const cases: [string, boolean][] = [
      ['zefra://app', true],
      ['http://127.0.0.1:5173', true],
      ['http://127.0.0.1', true],
      ['http://127.0.0.1.evil.com', false],
      ['http://127.0.0.1:80.evil.com', false],
      ['https://evil.com', false],
      ['zefra://app.evil', false],
    ];
    for (const [origin, ok] of cases) assert.equal(originAllowed(origin, allowed), ok, origin);
  });

  it('lists every setting in --help', () => {
    const text = helpText({ HOME: '/h' });
    for (const s of SETTINGS) assert.ok(text.includes(s.name), s.name);
  });
});

describe('database', () => {
  it('migrates a fresh database to the latest version once', () => {
    const db = openDatabase(':memory:');
    assert.equal(db.pragma('user_version', { simple: true }), MIGRATIONS.length);
    assert.equal(migrate(db), MIGRATIONS.length, 'idempotent');
    const tables = (db.prepare("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name").all() as { name: string }[]).map((r) => r.name);
    assert.deepEqual(tables, [
      'availability_blocks', 'channel_members', 'channel_notes', 'channel_pictures', 'channels', 'chat_messages', 'direct_messages', 'documents',
      'event_rsvps', 'events', 'fleet_ships', 'friendships', 'member_roles', 'plugin_data', 'plugin_installs', 'plugin_revocations', 'roles',
      'rooms', 'tokens', 'user_pictures', 'user_statuses', 'users', 'whiteboard_segments',
    ]);
    db.close();
  });

  it('applies only the missing steps and refuses a newer schema', () => {
    const db = new Database(':memory:');
    migrate(db, ['CREATE TABLE a (x)']);
    assert.equal(migrate(db, ['CREATE TABLE a (x)', 'CREATE TABLE b (y)']), 2);
    assert.equal(db.pragma('user_version', { simple: true }), 2);
    assert.throws(() => migrate(db, ['CREATE TABLE a (x)']), /newer/);
    db.close();
  });

  it('allows at most one command room per channel', () => {
    const db = openDatabase(':memory:');
    db.prepare("INSERT INTO users (id, username, created_at) VALUES ('u', 'ana', 0)").run();
    db.prepare("INSERT INTO channels (id, name, invite_code, owner_id, created_at) VALUES ('c', 'x', 'CODE', 'u', 0)").run();
    db.prepare("INSERT INTO rooms (id, channel_id, name, is_command, seq) VALUES ('r1', 'c', 'a', 1, 1)").run();
    assert.throws(() => db.prepare("INSERT INTO rooms (id, channel_id, name, is_command, seq) VALUES ('r2', 'c', 'b', 1, 2)").run(), /UNIQUE/);
    db.close();
  });
});

describe('request log lines', () => {
  it('are written at debug level only, without query strings', async () => {
    const linesAt = async (level: string) => {
      const stream = new PassThrough();
      const lines: string[] = [];
      stream.on('data', (d) => lines.push(...d.toString().split('\n').filter(Boolean)));
      const config = loadConfig({ ...process.env, ZEFRA_DATA_DIR: ':memory:', ZEFRA_LOG_LEVEL: level });
      const stores = createStores(openDatabase(':memory:'));
      const app = createHttpApp({ config, ...stores, googleSessions: new GoogleSessions(), notifier: () => noopNotifier }, { logStream: stream });
      await app.inject({ method: 'GET', url: '/api/health?session_id=secret' });
      await app.close();
      return lines.map((l) => JSON.parse(l) as { msg: string; req?: { url: string } });
    };
    assert.deepEqual((await linesAt('info')).filter((l) => l.msg === 'request completed'), []);
    const debug = (await linesAt('debug')).filter((l) => l.msg === 'request completed');
    assert.equal(debug.length, 1);
    assert.equal(debug[0].req?.url, '/api/health');
  });
});
