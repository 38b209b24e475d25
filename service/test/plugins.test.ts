import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, it } from 'node:test';
import { validateManifest } from '../../ui/plugins/manifest.js';
import { ConfigError, loadConfig } from '../src/config.js';
import { openDatabase } from '../src/db.js';
import {
  compareVersions, DATA_KEY_MAX, DATA_QUOTA_CHARS, dataEntrySize, dataTotalSize, KEY_INVALID, NOT_INSTALLED, PLUGIN_DISABLED,
  PLUGIN_NOT_FOUND, PLUGIN_REVOKED, PLUGIN_REVOKED_ENABLE, PLUGIN_REVOKED_INSTALL, permissionNotDeclared, QUOTA_EXCEEDED,
  VERSION_NOT_FOUND,
} from '../src/domain/plugins.js';
import { createHttpApp } from '../src/http/app.js';
import { GoogleSessions } from '../src/http/google-sessions.js';
import { noopNotifier } from '../src/notifier.js';
import { loadCatalogue } from '../src/plugin-catalog.js';
import { EVENT_BUDGETS, RATE_LIMITED } from '../src/realtime/event-budget.js';
import { StartupError } from '../src/service.js';
import { createStores } from '../src/store/stores.js';
import {
  api, createChannel, FIXTURE_PLUGINS, joinChannel, register, serviceForTests, settle, startTestService,
  type Client, type Payload, type TestUser,
} from './helpers.js';

const ADMIN_TOKEN = 'dev-admin-token-for-tests-0123456789';
const { svc, connect } = serviceForTests({ ZEFRA_ADMIN_TOKEN: ADMIN_TOKEN });

const NOTES = 'test.zefra.notes';
const ROSTER = 'test.zefra.roster';
const PLAIN = 'test.zefra.plain';
const INSTALL_KEYS = ['baseUrl', 'channelId', 'enabled', 'manifest', 'pluginId', 'revoked', 'version'];

const ok = (ack: Payload) => assert.equal(ack.error, undefined, `refused: ${ack.error}`);
const installsPath = (channelId: string, pluginId?: string) =>
  `/api/channels/${channelId}/plugins${pluginId === undefined ? '' : `/${encodeURIComponent(pluginId)}`}`;
const dataPath = (channelId: string, pluginId: string, key: string) => `${installsPath(channelId, pluginId)}/data/${encodeURIComponent(key)}`;
const installRows = (channelId: string) =>
  svc.db.prepare('SELECT plugin_id, version, enabled FROM plugin_installs WHERE channel_id = ? ORDER BY plugin_id').all(channelId);
const dataRows = (channelId: string) =>
  svc.db.prepare('SELECT plugin_id, key, value FROM plugin_data WHERE channel_id = ? ORDER BY plugin_id, key').all(channelId);
/** `authorization` null sends none. */
const admin = (method: string, pluginId: string, authorization: string | null = `Bearer ${ADMIN_TOKEN}`) =>
  fetch(`${svc.url}/api/admin/plugins/${encodeURIComponent(pluginId)}/revocation`, {
    method, headers: authorization === null ? {} : { authorization },
  }).then(async (res) => ({ status: res.status, body: await res.json() as Payload }));

/** The manifest as the catalogue holds it: the fixture's file, cleaned by the interface's own check. */
function fixtureManifest(pluginId: string, version: string) {
  const checked = validateManifest(JSON.parse(readFixture(pluginId, version)));
  assert.ok(checked.ok);
  return checked.manifest;
}
function readFixture(pluginId: string, version: string): string {
  return readFileSync(join(FIXTURE_PLUGINS, pluginId, version, 'zefra-plugin.json'), 'utf8');
}

async function install(channelId: string, user: TestUser, pluginId: string, version: string, status = 201) {
  const res = await api(svc, 'POST', installsPath(channelId), { pluginId, version }, user.token);
  assert.equal(res.status, status, JSON.stringify(res.body));
  return res.body;
}

/**
 * A channel with its owner, an admin, a holder of manage_plugins, a plain member and a quiet
 * member, all connected; all but the quiet member follow the channel's plugins. An outsider
 * is connected too.
 */
async function pluginChannel(name = 'Plugins') {
  const owner = await register(svc);
  const adminUser = await register(svc);
  const manager = await register(svc);
  const member = await register(svc);
  const quiet = await register(svc);
  const outsider = await register(svc);
  const channel = await createChannel(svc, owner, name);
  for (const u of [adminUser, manager, member, quiet]) await joinChannel(svc, u, channel.invite_code);
  assert.equal((await api(svc, 'PATCH', `/api/channels/${channel.id}/members/${adminUser.id}`, { role: 'admin' }, owner.token)).status, 204);
  const role = await api(svc, 'POST', `/api/channels/${channel.id}/roles`, { name: 'Plugins', permissions: ['manage_plugins'] }, owner.token);
  assert.equal(role.status, 201);
  assert.equal((await api(svc, 'PUT', `/api/channels/${channel.id}/members/${manager.id}/roles`, { roleIds: [role.body.id] }, owner.token)).status, 204);
  const sockets = {
    owner: await connect(owner), admin: await connect(adminUser), manager: await connect(manager),
    member: await connect(member), quiet: await connect(quiet), outsider: await connect(outsider),
  };
  for (const c of [sockets.owner, sockets.admin, sockets.manager, sockets.member]) ok(await c.request('plugins:join', { channelId: channel.id }));
  return { owner, admin: adminUser, manager, member, quiet, outsider, channel, sockets };
}

describe('plugin rules', () => {
  it('orders versions by semantic version precedence', () => {
    const ordered = ['0.9.9', '1.0.0-alpha', '1.0.0-alpha.1', '1.0.0-alpha.beta', '1.0.0-beta', '1.0.0-beta.2', '1.0.0-beta.11', '1.0.0-rc.1', '1.0.0', '1.0.1', '1.2.0', '1.10.0', '2.0.0'];
    for (let i = 0; i < ordered.length; i++) {
      for (let j = 0; j < ordered.length; j++) {
        assert.equal(compareVersions(ordered[i]!, ordered[j]!), Math.sign(i - j), `${ordered[i]} vs ${ordered[j]}`);
      }
    }
  });

  it('sizes data as the serialised object of keys', () => {
    const object: Record<string, unknown> = { 'a/b c': { x: [1, 'ñ'] }, '"quoted"': 'línea\n', k: null };
    const sizes = Object.entries(object).map(([k, v]) => dataEntrySize(k, JSON.stringify(v)));
    assert.equal(dataTotalSize(sizes, sizes.length), JSON.stringify(object).length);
    assert.equal(dataTotalSize([], 0), JSON.stringify({}).length);
  });
});

describe('plugin settings', () => {
  it('has defaults, follows a free API port, and refuses bad values', () => {
    const plugin = (env: Record<string, string>) => {
      const c = loadConfig({ HOME: '/h', ...env });
      return [c.pluginHost, c.pluginPort, c.pluginsDir, c.pluginOrigin, c.adminToken];
    };
    const repository = fileURLToPath(new URL('../../plugins', import.meta.url));
    assert.deepEqual(plugin({}), ['127.0.0.1', 8788, repository, '', '']);
    assert.deepEqual(plugin({ ZEFRA_PORT: '0' }), ['127.0.0.1', 0, repository, '', ''], 'a service on a free port takes a free plugin port');
    assert.deepEqual(plugin({ ZEFRA_PORT: '0', ZEFRA_PLUGIN_PORT: '9788' })[1], 9788);
    assert.deepEqual(
      plugin({ ZEFRA_PLUGIN_HOST: '0.0.0.0', ZEFRA_PLUGIN_PORT: '9000', ZEFRA_PLUGINS_DIR: 'rel/dir', ZEFRA_PLUGIN_ORIGIN: 'http://192.168.1.20:9000', ZEFRA_ADMIN_TOKEN: ADMIN_TOKEN }),
      ['0.0.0.0', 9000, join(process.cwd(), 'rel/dir'), 'http://192.168.1.20:9000', ADMIN_TOKEN],
    );
    const refused: [Record<string, string>, RegExp][] = [
      [{ ZEFRA_PLUGIN_PORT: 'x' }, /ZEFRA_PLUGIN_PORT must be a port number/],
      [{ ZEFRA_PLUGIN_PORT: '70000' }, /ZEFRA_PLUGIN_PORT out of range/],
      [{ ZEFRA_PLUGIN_HOST: 'plugins.local' }, /ZEFRA_PLUGIN_HOST must be an IP address or localhost/],
      [{ ZEFRA_PLUGIN_ORIGIN: 'http://127.0.0.1:8788/plugins' }, /ZEFRA_PLUGIN_ORIGIN must be an origin/],
      [{ ZEFRA_PLUGIN_ORIGIN: '127.0.0.1:8788' }, /ZEFRA_PLUGIN_ORIGIN must be an origin/],
      [{ ZEFRA_ADMIN_TOKEN: 'x'.repeat(15) }, /ZEFRA_ADMIN_TOKEN must have at least 16 characters/],
    ];
    for (const [env, message] of refused) {
      assert.throws(() => loadConfig({ HOME: '/h', ...env }), (e: unknown) => e instanceof ConfigError && message.test(e.message), JSON.stringify(env));
    }
  });
});

describe('plugin catalogue', () => {
  it('lists every plugin of the folder at its highest version, with its tier, and answers its manifest', async () => {
    const user = await register(svc);
    const listed = await api(svc, 'GET', '/api/plugins', undefined, user.token);
    assert.equal(listed.status, 200);
    assert.deepEqual(listed.body, [
      { id: NOTES, name: 'Notas de prueba', version: '1.1.0', author: 'Equipo Zefra', description: 'Notas del canal, con etiquetas', tier: 'official', revoked: false },
      { id: PLAIN, name: 'Sin permisos', version: '1.0.0', author: 'Comunidad', description: '', tier: 'community', revoked: false },
      { id: ROSTER, name: 'Tripulación de prueba', version: '2.0.0-beta.1', author: '', description: '', tier: 'verified', revoked: false },
    ]);
    const manifest = await api(svc, 'GET', `/api/plugins/${NOTES}/manifest`, undefined, user.token);
    assert.deepEqual([manifest.status, manifest.body], [200, { manifest: fixtureManifest(NOTES, '1.1.0') }]);
    // The catalogue's own word (the tier) is not handed out as part of the manifest.
    const roster = await api(svc, 'GET', `/api/plugins/${ROSTER}/manifest`, undefined, user.token);
    assert.deepEqual(roster.body, { manifest: fixtureManifest(ROSTER, '2.0.0-beta.1') });
    assert.ok(!('tier' in roster.body.manifest));
    const unknown = await api(svc, 'GET', '/api/plugins/test.zefra.nope/manifest', undefined, user.token);
    assert.deepEqual([unknown.status, unknown.body], [404, { error: PLUGIN_NOT_FOUND }]);
    for (const path of ['/api/plugins', '/api/plugins/revocations', `/api/plugins/${NOTES}/manifest`]) {
      assert.equal((await api(svc, 'GET', path)).status, 401, path);
    }
  });

  it('accepts the repository\'s own plugins', (t) => {
    const dir = fileURLToPath(new URL('../../plugins', import.meta.url));
    if (!existsSync(dir)) return t.skip('the repository has no plugins folder yet');
    const { catalogue } = loadCatalogue(dir);
    assert.ok(catalogue.size > 0, 'the folder holds plugins');
  });
});

describe('plugin installs', () => {
  it('lets the owner, admins and manage_plugins install, switch, update and remove; every member reads them', async () => {
    const { owner, admin: adminUser, manager, member, channel } = await pluginChannel();
    for (const who of [owner, adminUser, manager]) {
      const created = await install(channel.id, who, NOTES, '1.0.0');
      assert.deepEqual(Object.keys(created).sort(), INSTALL_KEYS);
      assert.deepEqual(created, {
        channelId: channel.id, pluginId: NOTES, version: '1.0.0', enabled: true,
        baseUrl: `${svc.pluginUrl}/${NOTES}/1.0.0`, manifest: fixtureManifest(NOTES, '1.0.0'), revoked: false,
      }, who.username);
      // The base URL is where the plugin origin serves that version.
      const entry = await fetch(`${created.baseUrl}/${created.manifest.entry}`);
      assert.deepEqual([entry.status, entry.headers.get('content-type')], [200, 'text/html; charset=utf-8']);

      const off = await api(svc, 'PATCH', installsPath(channel.id, NOTES), { enabled: false }, who.token);
      assert.deepEqual([off.status, off.body.enabled], [200, false], who.username);
      const listed = await api(svc, 'GET', installsPath(channel.id), undefined, member.token);
      assert.deepEqual([listed.status, listed.body], [200, [{ ...created, enabled: false }]], who.username);

      // Installing again moves to the version asked for and switches the plugin on.
      const updated = await install(channel.id, who, NOTES, '1.1.0', 200);
      assert.deepEqual(updated, { ...created, version: '1.1.0', baseUrl: `${svc.pluginUrl}/${NOTES}/1.1.0`, manifest: fixtureManifest(NOTES, '1.1.0') });
      assert.equal((await api(svc, 'DELETE', installsPath(channel.id, NOTES), undefined, who.token)).status, 204, who.username);
      assert.deepEqual(installRows(channel.id), [], who.username);
      const again = await api(svc, 'DELETE', installsPath(channel.id, NOTES), undefined, who.token);
      assert.deepEqual([again.status, again.body], [404, { error: NOT_INSTALLED }]);
    }
  });

  it('refuses changes from plain members and outsiders, changing nothing', async () => {
    const { owner, member, outsider, channel } = await pluginChannel();
    await install(channel.id, owner, NOTES, '1.0.0');
    const before = installRows(channel.id);
    const changes: [string, string, string, object | undefined][] = [
      ['install', 'POST', installsPath(channel.id), { pluginId: PLAIN, version: '1.0.0' }],
      ['reinstall', 'POST', installsPath(channel.id), { pluginId: NOTES, version: '1.1.0' }],
      ['disable', 'PATCH', installsPath(channel.id, NOTES), { enabled: false }],
      ['remove', 'DELETE', installsPath(channel.id, NOTES), undefined],
    ];
    for (const [who, user, error] of [['member', member, 'No tenés permiso para hacer esto'], ['outsider', outsider, 'No sos miembro de este canal']] as const) {
      for (const [label, method, path, body] of changes) {
        const res = await api(svc, method, path, body, user.token);
        assert.deepEqual([res.status, res.body], [403, { error }], `${who} ${label}`);
      }
    }
    const read = await api(svc, 'GET', installsPath(channel.id), undefined, outsider.token);
    assert.deepEqual([read.status, read.body], [403, { error: 'No sos miembro de este canal' }]);
    assert.equal((await api(svc, 'GET', installsPath('no-such-channel'), undefined, owner.token)).status, 404);
    assert.deepEqual(installRows(channel.id), before, 'nothing changed');
  });

  it('refuses unknown plugins, versions and malformed requests with a clear error', async () => {
    const { owner, channel } = await pluginChannel();
    const cases: [string, unknown, number, string?][] = [
      ['unknown plugin', { pluginId: 'test.zefra.nope', version: '1.0.0' }, 404, PLUGIN_NOT_FOUND],
      ['unknown version', { pluginId: NOTES, version: '9.9.9' }, 404, VERSION_NOT_FOUND],
      ['a folder beside the versions', { pluginId: NOTES, version: 'outside.txt' }, 404, VERSION_NOT_FOUND],
      ['no version', { pluginId: NOTES }, 400],
      ['id not a text', { pluginId: 7, version: '1.0.0' }, 400],
      ['empty id', { pluginId: '', version: '1.0.0' }, 400],
      ['not an object', [NOTES, '1.0.0'], 400],
    ];
    for (const [label, body, status, error] of cases) {
      const res = await api(svc, 'POST', installsPath(channel.id), body, owner.token);
      assert.equal(res.status, status, label);
      assert.equal(typeof res.body.error, 'string', label);
      if (error) assert.equal(res.body.error, error, label);
    }
    const patches: [string, string, unknown, number][] = [
      ['not installed', PLAIN, { enabled: true }, 404],
      ['enabled not a boolean', NOTES, { enabled: 'sí' }, 400],
      ['no enabled', NOTES, {}, 400],
    ];
    await install(channel.id, owner, NOTES, '1.0.0');
    for (const [label, pluginId, body, status] of patches) {
      assert.equal((await api(svc, 'PATCH', installsPath(channel.id, pluginId), body, owner.token)).status, status, label);
    }
    assert.deepEqual(installRows(channel.id), [{ plugin_id: NOTES, version: '1.0.0', enabled: 1 }]);
  });
});

describe('plugin revocation', () => {
  it('exists only with an admin token set, and refuses any other token', async () => {
    const bare = createHttpApp({
      config: loadConfig({ ...process.env, ZEFRA_DATA_DIR: ':memory:', ZEFRA_LOG_LEVEL: 'silent', ZEFRA_ADMIN_TOKEN: '' }),
      ...createStores(openDatabase(':memory:')), googleSessions: new GoogleSessions(), notifier: () => noopNotifier,
    });
    for (const method of ['PUT', 'DELETE']) {
      const res = await bare.inject({ method, url: `/api/admin/plugins/${NOTES}/revocation`, headers: { authorization: `Bearer ${ADMIN_TOKEN}` } });
      assert.equal(res.statusCode, 404, method);
    }
    await bare.close();

    const user = await register(svc);
    const wrong = [
      null, '', 'Bearer', `Bearer ${ADMIN_TOKEN.slice(0, -1)}`, `Bearer ${ADMIN_TOKEN}x`, `Bearer ${ADMIN_TOKEN.toUpperCase()}`,
      `Bearer ${user.token}`, ADMIN_TOKEN, `Basic ${ADMIN_TOKEN}`, `Bearer ${ADMIN_TOKEN} extra`,
    ];
    for (const authorization of wrong) {
      for (const method of ['PUT', 'DELETE']) {
        const res = await admin(method, NOTES, authorization);
        assert.deepEqual([res.status, res.body], [401, { error: 'Token de administración inválido' }], `${method} ${authorization}`);
      }
    }
    assert.deepEqual((await api(svc, 'GET', '/api/plugins/revocations', undefined, user.token)).body, { revoked: [] });
    assert.deepEqual(await admin('PUT', 'test.zefra.nope'), { status: 404, body: { error: PLUGIN_NOT_FOUND } });
  });

  it('revokes everywhere at once: no install, no enabling, no data; restoring brings the installs back', async () => {
    const { owner, member, channel, sockets } = await pluginChannel();
    await install(channel.id, owner, NOTES, '1.0.0');
    assert.equal((await api(svc, 'PUT', dataPath(channel.id, NOTES, 'k'), { value: 1 }, member.token)).status, 204);
    const other = await pluginChannel('Otro');
    const marks = new Map<Client, number>(Object.values({ ...sockets, ...other.sockets }).map((c) => [c, c.mark()]));

    assert.deepEqual(await admin('PUT', NOTES), { status: 200, body: { pluginId: NOTES, revoked: true } });
    // Every connection hears it, joined to a plugin scope or not, member of the channel or not.
    for (const [c, since] of marks) assert.deepEqual(await c.next('plugins:revoked', () => true, 3000, since), { pluginIds: [NOTES] });
    assert.deepEqual(await admin('PUT', NOTES), { status: 200, body: { pluginId: NOTES, revoked: true } }, 'again is fine');
    await settle();
    for (const [c, since] of marks) assert.equal(c.received('plugins:revoked', since).length, 1, 'told once');

    assert.deepEqual((await api(svc, 'GET', '/api/plugins/revocations', undefined, member.token)).body, { revoked: [NOTES] });
    const listing = (await api(svc, 'GET', '/api/plugins', undefined, member.token)).body.find((p: Payload) => p.id === NOTES);
    assert.equal(listing.revoked, true);
    const installs = await api(svc, 'GET', installsPath(channel.id), undefined, member.token);
    assert.deepEqual(installs.body.map((i: Payload) => [i.pluginId, i.enabled, i.revoked]), [[NOTES, true, true]]);

    const refused = await api(svc, 'POST', installsPath(other.channel.id), { pluginId: NOTES, version: '1.0.0' }, other.owner.token);
    assert.deepEqual([refused.status, refused.body], [409, { error: PLUGIN_REVOKED_INSTALL }]);
    const reinstall = await api(svc, 'POST', installsPath(channel.id), { pluginId: NOTES, version: '1.1.0' }, owner.token);
    assert.deepEqual([reinstall.status, reinstall.body], [409, { error: PLUGIN_REVOKED_INSTALL }]);
    const data = await api(svc, 'GET', dataPath(channel.id, NOTES, 'k'), undefined, member.token);
    assert.deepEqual([data.status, data.body], [403, { error: PLUGIN_REVOKED }]);
    assert.equal((await api(svc, 'PATCH', installsPath(channel.id, NOTES), { enabled: false }, owner.token)).status, 200, 'switching off is allowed');
    const enable = await api(svc, 'PATCH', installsPath(channel.id, NOTES), { enabled: true }, owner.token);
    assert.deepEqual([enable.status, enable.body], [409, { error: PLUGIN_REVOKED_ENABLE }]);
    assert.deepEqual(installRows(channel.id), [{ plugin_id: NOTES, version: '1.0.0', enabled: 0 }]);
    assert.deepEqual(installRows(other.channel.id), []);

    const since = sockets.member.mark();
    const otherSince = other.sockets.member.mark();
    assert.deepEqual(await admin('DELETE', NOTES), { status: 200, body: { pluginId: NOTES, revoked: false } });
    // The channels that have it reload their installs; the others have nothing to reload.
    assert.deepEqual(await sockets.member.next('plugins:installs-changed', () => true, 3000, since), { channelId: channel.id });
    await settle();
    assert.deepEqual(other.sockets.member.received('plugins:installs-changed', otherSince), []);
    assert.deepEqual((await api(svc, 'GET', '/api/plugins/revocations', undefined, member.token)).body, { revoked: [] });
    assert.equal((await api(svc, 'PATCH', installsPath(channel.id, NOTES), { enabled: true }, owner.token)).status, 200);
    assert.deepEqual((await api(svc, 'GET', dataPath(channel.id, NOTES, 'k'), undefined, member.token)).body, { value: 1 }, 'data kept');
    await install(other.channel.id, other.owner, NOTES, '1.0.0');
  });
});

describe('plugin data', () => {
  it('stores any JSON value per plugin and channel, under keys with slashes, spaces and any character', async () => {
    const { owner, member, channel } = await pluginChannel();
    const second = await createChannel(svc, owner, 'Segundo');
    await joinChannel(svc, member, second.invite_code);
    await install(channel.id, owner, NOTES, '1.0.0');
    await install(channel.id, owner, ROSTER, '2.0.0-beta.1');
    await install(second.id, owner, NOTES, '1.1.0');

    const cases: [string, unknown][] = [
      ['a/b', { nested: [1, 2, { deep: 'ñandú' }] }],
      ['con espacios y / barras', ['lista', 3, null]],
      [' borde ', 'texto con "comillas" y \\ barra'],
      ['?&#%=+', 42.5],
      ['ruta/../otra', false],
      ['🚀 cohete', 0],
      ['k'.repeat(DATA_KEY_MAX), true],
      ['nulo', null],
    ];
    for (const [key, value] of cases) {
      assert.equal((await api(svc, 'PUT', dataPath(channel.id, NOTES, key), { value }, member.token)).status, 204, key);
    }
    for (const [key, value] of cases) {
      const got = await api(svc, 'GET', dataPath(channel.id, NOTES, key), undefined, owner.token);
      assert.deepEqual([got.status, got.body], [200, { value }], key);
    }
    // Neither another plugin nor the same plugin in another channel sees them.
    for (const path of [dataPath(channel.id, ROSTER, 'a/b'), dataPath(second.id, NOTES, 'a/b'), dataPath(channel.id, NOTES, 'a')]) {
      assert.deepEqual((await api(svc, 'GET', path, undefined, member.token)).body, { value: null }, path);
    }
    assert.equal((await api(svc, 'PUT', dataPath(channel.id, NOTES, 'sin valor'), {}, member.token)).status, 204);
    assert.deepEqual((await api(svc, 'GET', dataPath(channel.id, NOTES, 'sin valor'), undefined, member.token)).body, { value: null });
    assert.equal((await api(svc, 'PUT', dataPath(channel.id, NOTES, 'a/b'), { value: 'nuevo' }, owner.token)).status, 204, 'replaced');
    assert.deepEqual((await api(svc, 'GET', dataPath(channel.id, NOTES, 'a/b'), undefined, member.token)).body, { value: 'nuevo' });

    assert.equal((await api(svc, 'DELETE', dataPath(channel.id, NOTES, 'a/b'), undefined, member.token)).status, 204);
    assert.deepEqual((await api(svc, 'GET', dataPath(channel.id, NOTES, 'a/b'), undefined, member.token)).body, { value: null });
    assert.equal((await api(svc, 'DELETE', dataPath(channel.id, NOTES, 'a/b'), undefined, member.token)).status, 204, 'deleting nothing is fine');
    assert.deepEqual(dataRows(second.id), []);

    const before = dataRows(channel.id);
    const bad: [string, string, string, unknown, number, string?][] = [
      ['257-character key', 'PUT', dataPath(channel.id, NOTES, 'k'.repeat(DATA_KEY_MAX + 1)), { value: 1 }, 400, KEY_INVALID],
      ['257-character key read', 'GET', dataPath(channel.id, NOTES, 'k'.repeat(DATA_KEY_MAX + 1)), undefined, 400, KEY_INVALID],
      ['empty key', 'PUT', `${installsPath(channel.id, NOTES)}/data/`, { value: 1 }, 400, KEY_INVALID],
      ['body not an object', 'PUT', dataPath(channel.id, NOTES, 'x'), 'texto', 400],
      ['broken encoding', 'GET', `${installsPath(channel.id, NOTES)}/data/%E0%A4%A`, undefined, 400],
    ];
    for (const [label, method, path, body, status, error] of bad) {
      const res = await api(svc, method, path, body, member.token);
      assert.equal(res.status, status, label);
      if (error) assert.equal(res.body.error, error, label);
    }
    assert.deepEqual(dataRows(channel.id), before, 'nothing written');
  });

  it('holds 1,000,000 characters per plugin and channel, refusing more with 413 and keeping what was there', async () => {
    const { owner, member, channel } = await pluginChannel();
    await install(channel.id, owner, NOTES, '1.0.0');
    await install(channel.id, owner, ROSTER, '2.0.0-beta.1');
    const put = (pluginId: string, key: string, value: unknown) => api(svc, 'PUT', dataPath(channel.id, pluginId, key), { value }, member.token);
    // {"k":"…"} is the string plus 8 characters.
    const fill = DATA_QUOTA_CHARS - 8;
    assert.equal((await put(NOTES, 'k', 'x'.repeat(fill))).status, 204, 'exactly the quota');
    const over = await put(NOTES, 'otra', 1);
    assert.deepEqual([over.status, over.body], [413, { error: QUOTA_EXCEEDED }]);
    const grown = await put(NOTES, 'k', 'x'.repeat(fill + 1));
    assert.deepEqual([grown.status, grown.body], [413, { error: QUOTA_EXCEEDED }], 'one character more');
    // Characters, as the interface counts them: escapes count as written.
    const escaped = await put(NOTES, 'k', '"'.repeat(fill / 2 + 1));
    assert.deepEqual([escaped.status, escaped.body], [413, { error: QUOTA_EXCEEDED }]);
    const huge = await put(NOTES, 'k', 'é'.repeat(3_500_000));
    assert.deepEqual([huge.status, huge.body], [413, { error: QUOTA_EXCEEDED }], 'a body past any quota');
    const kept = await api(svc, 'GET', dataPath(channel.id, NOTES, 'k'), undefined, member.token);
    assert.equal(kept.body.value.length, fill, 'the stored value stays');
    assert.deepEqual((await api(svc, 'GET', dataPath(channel.id, NOTES, 'otra'), undefined, member.token)).body, { value: null });

    assert.equal((await put(ROSTER, 'k', 'y'.repeat(fill))).status, 204, 'each plugin has its own quota');
    assert.equal((await put(NOTES, 'k', 'corto')).status, 204, 'a smaller value replaces the big one');
    assert.equal((await put(NOTES, 'otra', 1)).status, 204, 'and frees the room');

    assert.equal((await api(svc, 'DELETE', `/api/channels/${channel.id}`, undefined, owner.token)).status, 204);
    assert.deepEqual([installRows(channel.id), dataRows(channel.id)], [[], []], 'a deleted channel takes its installs and data along');
  });

  it('answers only an installed, enabled plugin that declares the permission; members get id, username, picture and role', async () => {
    const { owner, admin: adminUser, manager, member, quiet, outsider, channel } = await pluginChannel();
    await install(channel.id, owner, NOTES, '1.0.0');
    await install(channel.id, owner, PLAIN, '1.0.0');
    await install(channel.id, owner, ROSTER, '2.0.0-beta.1');
    const members = await api(svc, 'GET', `${installsPath(channel.id, ROSTER)}/members`, undefined, member.token);
    assert.equal(members.status, 200);
    assert.deepEqual(members.body, [
      { id: owner.id, username: owner.username, avatarUrl: null, role: 'owner' },
      { id: adminUser.id, username: adminUser.username, avatarUrl: null, role: 'admin' },
      ...[manager, member, quiet].map((u) => ({ id: u.id, username: u.username, avatarUrl: null, role: 'member' })),
    ]);

    assert.equal((await api(svc, 'PATCH', installsPath(channel.id, NOTES), { enabled: false }, owner.token)).status, 200);
    const before = dataRows(channel.id);
    const cases: [string, string, string, TestUser, number, string][] = [
      ['storage not declared', 'PUT', dataPath(channel.id, PLAIN, 'k'), member, 403, permissionNotDeclared('storage')],
      ['storage not declared, read', 'GET', dataPath(channel.id, PLAIN, 'k'), member, 403, permissionNotDeclared('storage')],
      ['members of a disabled plugin', 'GET', `${installsPath(channel.id, NOTES)}/members`, member, 403, PLUGIN_DISABLED],
      ['members:read not declared', 'GET', `${installsPath(channel.id, PLAIN)}/members`, member, 403, permissionNotDeclared('members:read')],
      ['disabled', 'PUT', dataPath(channel.id, NOTES, 'k'), owner, 403, PLUGIN_DISABLED],
      ['disabled, delete', 'DELETE', dataPath(channel.id, NOTES, 'k'), owner, 403, PLUGIN_DISABLED],
      ['not installed', 'PUT', dataPath(channel.id, 'test.zefra.nope', 'k'), member, 403, NOT_INSTALLED],
      ['outsider', 'PUT', dataPath(channel.id, ROSTER, 'k'), outsider, 403, 'No sos miembro de este canal'],
      ['outsider, members', 'GET', `${installsPath(channel.id, ROSTER)}/members`, outsider, 403, 'No sos miembro de este canal'],
    ];
    for (const [label, method, path, user, status, error] of cases) {
      const res = await api(svc, method, path, method === 'PUT' ? { value: 'x' } : undefined, user.token);
      assert.deepEqual([res.status, res.body], [status, { error }], label);
    }
    assert.equal((await api(svc, 'PUT', dataPath(channel.id, ROSTER, 'k'), { value: 1 })).status, 401, 'no token');
    assert.deepEqual(dataRows(channel.id), before, 'nothing written');
  });
});

describe('plugin notices', () => {
  it('tells the connections following the channel of every install change, and no one else', async () => {
    const { owner, member, channel, sockets } = await pluginChannel();
    const other = await createChannel(svc, owner, 'Ajeno');
    await joinChannel(svc, member, other.invite_code);
    const elsewhere = await connect(member);
    ok(await elsewhere.request('plugins:join', { channelId: other.id }));
    const followers = [sockets.owner, sockets.admin, sockets.manager, sockets.member];
    const silent = [sockets.quiet, sockets.outsider, elsewhere];

    const changes: [string, () => Promise<unknown>][] = [
      ['install', () => install(channel.id, owner, NOTES, '1.0.0')],
      ['update', () => install(channel.id, owner, NOTES, '1.1.0', 200)],
      ['disable', () => api(svc, 'PATCH', installsPath(channel.id, NOTES), { enabled: false }, owner.token)],
      ['enable', () => api(svc, 'PATCH', installsPath(channel.id, NOTES), { enabled: true }, owner.token)],
      ['remove', () => api(svc, 'DELETE', installsPath(channel.id, NOTES), undefined, owner.token)],
    ];
    for (const [label, change] of changes) {
      const marks = [...followers, ...silent].map((c) => c.mark());
      await change();
      for (const [i, c] of followers.entries()) {
        assert.deepEqual(await c.next('plugins:installs-changed', () => true, 3000, marks[i]), { channelId: channel.id }, label);
      }
      await settle();
      for (const [i, c] of silent.entries()) assert.deepEqual(c.received('plugins:installs-changed', marks[followers.length + i]), [], label);
    }

    // Refused or empty changes tell nobody.
    const since = sockets.member.mark();
    await api(svc, 'POST', installsPath(channel.id), { pluginId: NOTES, version: '9.9.9' }, owner.token);
    await api(svc, 'DELETE', installsPath(channel.id, NOTES), undefined, owner.token);
    await api(svc, 'POST', installsPath(channel.id), { pluginId: NOTES, version: '1.0.0' }, member.token);
    await settle();
    assert.deepEqual(sockets.member.received('plugins:installs-changed', since), []);

    // After leaving, nothing more reaches that connection.
    ok(await sockets.member.request('plugins:leave', { channelId: channel.id }));
    const [after, ownerAfter] = [sockets.member.mark(), sockets.owner.mark()];
    await install(channel.id, owner, PLAIN, '1.0.0');
    await sockets.owner.next('plugins:installs-changed', () => true, 3000, ownerAfter);
    await settle();
    assert.deepEqual(sockets.member.received('plugins:installs-changed', after), []);
  });

  for (const how of ['removed', 'leaves'] as const) {
    it(`a member who ${how === 'removed' ? 'is removed' : 'leaves'} stops following the channel's plugins at once`, async () => {
      const { owner, member, channel, sockets } = await pluginChannel();
      const res = how === 'removed'
        ? await api(svc, 'DELETE', `/api/channels/${channel.id}/members/${member.id}`, undefined, owner.token)
        : await api(svc, 'POST', `/api/channels/${channel.id}/leave`, undefined, member.token);
      assert.equal(res.status, 204);
      const [since, ownerSince] = [sockets.member.mark(), sockets.owner.mark()];
      await install(channel.id, owner, NOTES, '1.0.0');
      await sockets.owner.next('plugins:installs-changed', () => true, 3000, ownerSince);
      await settle();
      assert.deepEqual(sockets.member.received('plugins:installs-changed', since), []);
      const again = await sockets.member.request('plugins:join', { channelId: channel.id });
      assert.deepEqual(again, { error: 'No sos miembro de este canal' });
      const installs = await api(svc, 'GET', installsPath(channel.id), undefined, member.token);
      assert.equal(installs.status, 403);
    });
  }

  it('refuses joins of strangers, unknown channels and malformed payloads; joins are budgeted per user', async () => {
    const { owner, channel, sockets, quiet } = await pluginChannel();
    const cases: [string, unknown, string][] = [
      ['outsider', { channelId: channel.id }, 'No sos miembro de este canal'],
      ['unknown channel', { channelId: 'no-such-channel' }, 'Canal no encontrado'],
      ['no channel', {}, 'invalid_payload'],
      ['channel not a text', { channelId: 5 }, 'invalid_payload'],
      ['not an object', 'canal', 'invalid_payload'],
    ];
    for (const [label, payload, error] of cases) {
      assert.deepEqual(await sockets.outsider.request('plugins:join', payload), { error }, label);
    }
    const since = sockets.outsider.mark();
    await install(channel.id, owner, PLAIN, '1.0.0');
    await settle();
    assert.deepEqual(sockets.outsider.received('plugins:installs-changed', since), [], 'a refused join follows nothing');

    // A fresh user, so the earlier joins of this file do not count.
    const flooder = await connect(quiet);
    const answers: (string | undefined)[] = [];
    const started = performance.now();
    for (let i = 0; i < EVENT_BUDGETS['plugins:join'].burst + 5; i++) answers.push((await flooder.request('plugins:join', { channelId: channel.id })).error);
    const bound = EVENT_BUDGETS['plugins:join'].burst + Math.ceil(((performance.now() - started) / 1000) * EVENT_BUDGETS['plugins:join'].perSecond);
    const passed = answers.filter((e) => e === undefined).length;
    assert.ok(passed >= EVENT_BUDGETS['plugins:join'].burst && passed <= bound, `${passed} joins passed`);
    assert.ok(answers.includes(RATE_LIMITED));
  });
});

describe('plugin catalogue at start', () => {
  const manifest = (id: string, version: string, extra: object = {}) => JSON.stringify({
    id, name: 'Prueba', version, apiVersion: 1, entry: 'index.html', surfaces: ['canvas'], ...extra,
  });

  /** A plugins folder from a map of relative paths to contents. */
  function folder(files: Record<string, string>): string {
    const dir = mkdtempSync(join(tmpdir(), 'zefra-plugins-'));
    for (const [path, text] of Object.entries(files)) {
      mkdirSync(join(dir, path, '..'), { recursive: true });
      writeFileSync(join(dir, path), text);
    }
    return dir;
  }

  it('stops the start with every problem of every broken manifest', async () => {
    const invalid = { id: 'Mal-Id', name: '', version: '1', apiVersion: 2, entry: '/index.html', surfaces: [], permissions: ['camera'] };
    const validatorProblems = validateManifest(invalid);
    assert.ok(!validatorProblems.ok, 'the fixture is invalid');
    const cases: [string, Record<string, string>, string[]][] = [
      ['the validator\'s problems', { 'Mal-Id/1/zefra-plugin.json': JSON.stringify(invalid), 'Mal-Id/1/index.html': '' },
        validatorProblems.problems.map((p) => `Mal-Id/1/zefra-plugin.json: ${p}`)],
      ['not JSON', { 'a.b/1.0.0/zefra-plugin.json': '{ "id": ', 'a.b/1.0.0/index.html': '' }, ['a.b/1.0.0/zefra-plugin.json: no es JSON válido']],
      ['no manifest', { 'a.b/1.0.0/index.html': '' }, ['a.b/1.0.0/zefra-plugin.json: falta zefra-plugin.json']],
      ['folder and id differ', { 'a.b/1.0.0/zefra-plugin.json': manifest('a.c', '1.0.0'), 'a.b/1.0.0/index.html': '' },
        ['id "a.c" no coincide con la carpeta "a.b"']],
      ['folder and version differ', { 'a.b/1.0.0/zefra-plugin.json': manifest('a.b', '1.0.1'), 'a.b/1.0.0/index.html': '' },
        ['version "1.0.1" no coincide con la carpeta "1.0.0"']],
      ['no entry file', { 'a.b/1.0.0/zefra-plugin.json': manifest('a.b', '1.0.0') }, ['entry: no existe el archivo "index.html"']],
      ['no icon file', { 'a.b/1.0.0/zefra-plugin.json': manifest('a.b', '1.0.0', { icon: 'img/icon.png' }), 'a.b/1.0.0/index.html': '' },
        ['icon: no existe el archivo "img/icon.png"']],
      ['unknown tier', { 'a.b/1.0.0/zefra-plugin.json': manifest('a.b', '1.0.0', { tier: 'gold' }), 'a.b/1.0.0/index.html': '' },
        ['tier debe ser uno de official, verified, community']],
      ['two broken plugins beside a good one', {
        'a.b/1.0.0/zefra-plugin.json': manifest('a.b', '1.0.0'), 'a.b/1.0.0/index.html': '',
        'c.d/1.0.0/zefra-plugin.json': manifest('c.d', '2.0.0'), 'c.d/1.0.0/index.html': '',
        'e.f/1.0.0/zefra-plugin.json': '[]', 'e.f/1.0.0/index.html': '',
      }, ['c.d/1.0.0/zefra-plugin.json: version', 'e.f/1.0.0/zefra-plugin.json: ']],
    ];
    for (const [label, files, expected] of cases) {
      const dir = folder(files);
      try {
        await assert.rejects(startTestService({ ZEFRA_PLUGINS_DIR: dir }), (err: Error) => {
          assert.ok(err instanceof StartupError, label);
          for (const text of expected) assert.ok(err.message.includes(text), `${label}: "${text}" in ${err.message}`);
          if (label.includes('beside a good one')) assert.ok(!err.message.includes('a.b/'), 'the good one is not blamed');
          return true;
        }, label);
      } finally {
        rmSync(dir, { recursive: true, force: true });
      }
    }
  });

  it('prints the problems and exits when run from the command line', () => {
    const dir = folder({ 'a.b/1.0.0/zefra-plugin.json': manifest('a.b', '1.0.0', { apiVersion: 2 }), 'a.b/1.0.0/index.html': '' });
    const dataDir = mkdtempSync(join(tmpdir(), 'zefra-svc-test-'));
    try {
      const run = spawnSync(process.execPath, ['--import', 'tsx', fileURLToPath(new URL('../src/main.ts', import.meta.url))], {
        env: { ...process.env, ZEFRA_PLUGINS_DIR: dir, ZEFRA_DATA_DIR: dataDir, ZEFRA_PORT: '0', ZEFRA_LOG_LEVEL: 'silent' },
        encoding: 'utf8', timeout: 30_000,
      });
      assert.equal(run.status, 1, run.stderr);
      const expected = validateManifest(JSON.parse(manifest('a.b', '1.0.0', { apiVersion: 2 })));
      assert.ok(!expected.ok);
      for (const p of expected.problems) assert.ok(run.stderr.includes(`a.b/1.0.0/zefra-plugin.json: ${p}`), run.stderr);
      assert.match(run.stderr, /^zefra-dev-service: plugin catalogue /);
    } finally {
      rmSync(dir, { recursive: true, force: true });
      rmSync(dataDir, { recursive: true, force: true });
    }
  });

  it('starts with an empty catalogue when the folder is missing, and ignores loose and hidden entries', async () => {
    const dir = folder({
      'README.md': 'notes', '.git/HEAD': 'x', 'a.b/notes.txt': 'beside the versions',
      'a.b/1.0.0/zefra-plugin.json': manifest('a.b', '1.0.0'), 'a.b/1.0.0/index.html': '',
      'a.b/.draft/zefra-plugin.json': '{ broken',
    });
    try {
      assert.deepEqual([...loadCatalogue(dir).catalogue.keys()], ['a.b']);
      assert.deepEqual(loadCatalogue(join(dir, 'missing')), { catalogue: new Map(), missing: true });
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });
});
