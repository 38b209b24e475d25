import assert from 'node:assert/strict';
import { cpSync, mkdirSync, mkdtempSync, readFileSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { request } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, describe, it } from 'node:test';
import { contentTypeFor, parsePluginPath } from '../src/domain/plugin-paths.js';
import { createChannel, FIXTURE_PLUGINS, register, serviceForTests, startTestService } from './helpers.js';

// The test plugins, plus what only a copy may hold: links out of a version folder, a folder
// named like a file, a secret beside the plugins.
const dir = mkdtempSync(join(tmpdir(), 'zefra-plugin-origin-'));
cpSync(FIXTURE_PLUGINS, join(dir, 'plugins'), { recursive: true });
const plugins = join(dir, 'plugins');
const version = join(plugins, 'test.zefra.notes', '1.0.0');
writeFileSync(join(dir, 'secret.txt'), 'outside the plugin folder\n');
symlinkSync(join(dir, 'secret.txt'), join(version, 'escape.txt'));
symlinkSync(dir, join(version, 'up'));
symlinkSync(join(version, 'index.html'), join(version, 'alias.html'));
mkdirSync(join(version, 'folder.js'));
writeFileSync(join(version, 'folder.js', 'inner.js'), '// inside a folder named like a file\n');
after(() => rmSync(dir, { recursive: true, force: true }));

const { svc } = serviceForTests({ ZEFRA_PLUGINS_DIR: plugins });

interface Raw {
  status: number;
  headers: Record<string, string | string[] | undefined>;
  body: Buffer;
}

/** A request with the path sent exactly as written: fetch would tidy "..", "%2e" and "\" first. */
function raw(path: string, method = 'GET'): Promise<Raw> {
  const { hostname, port } = new URL(svc.pluginUrl);
  return new Promise((resolve, reject) => {
    const req = request({ host: hostname, port, path, method }, (res) => {
      const chunks: Buffer[] = [];
      res.on('data', (c: Buffer) => chunks.push(c));
      res.on('end', () => resolve({ status: res.statusCode!, headers: res.headers, body: Buffer.concat(chunks) }));
    });
    req.on('error', reject);
    req.end();
  });
}

const NOTES = '/test.zefra.notes/1.0.0';
const file = (...parts: string[]) => readFileSync(join(version, ...parts));

describe('plugin paths', () => {
  it('reads id, version and file, refusing anything that could leave the version folder', () => {
    const cases: [string, ReturnType<typeof parsePluginPath>][] = [
      ['/a.b/1.0.0/index.html', { ok: true, id: 'a.b', version: '1.0.0', segments: ['index.html'] }],
      ['/a.b/1.0.0/js/app%20main.js', { ok: true, id: 'a.b', version: '1.0.0', segments: ['js', 'app main.js'] }],
      ['/a.b/1.0.0/%252e%252e', { ok: true, id: 'a.b', version: '1.0.0', segments: ['%2e%2e'] }],
      ['/a.b/1.0.0/../x.js', { ok: false, status: 400 }],
      ['/a.b/1.0.0/%2e%2e/x.js', { ok: false, status: 400 }],
      ['/a.b/1.0.0/%2E%2e/x.js', { ok: false, status: 400 }],
      ['/a.b/1.0.0/./x.js', { ok: false, status: 400 }],
      ['/a.b/../1.0.0/x.js', { ok: false, status: 400 }],
      ['/a.b/1.0.0/..%2fx.js', { ok: false, status: 400 }],
      ['/a.b/1.0.0/..%2Fx.js', { ok: false, status: 400 }],
      ['/a.b/1.0.0/..\\x.js', { ok: false, status: 400 }],
      ['/a.b/1.0.0/..%5cx.js', { ok: false, status: 400 }],
      ['/a.b/1.0.0/%5C..%5Cx.js', { ok: false, status: 400 }],
      ['/a.b/1.0.0/x%00.js', { ok: false, status: 400 }],
      ['/a.b/1.0.0/%E0%A4%A', { ok: false, status: 400 }],
      ['a.b/1.0.0/x.js', { ok: false, status: 400 }],
      ['/a.b/1.0.0/.env', { ok: false, status: 404 }],
      ['/a.b/1.0.0/%2eenv', { ok: false, status: 404 }],
      ['/a.b/1.0.0/.git/config', { ok: false, status: 404 }],
      ['/a.b/1.0.0/', { ok: false, status: 404 }],
      ['/a.b/1.0.0', { ok: false, status: 404 }],
      ['/a.b/1.0.0//x.js', { ok: false, status: 404 }],
      ['//etc/passwd', { ok: false, status: 404 }],
      ['/', { ok: false, status: 404 }],
    ];
    for (const [path, want] of cases) assert.deepEqual(parsePluginPath(path), want, path);
  });

  it('knows a fixed content type per extension and nothing else', () => {
    const cases: [string, string | undefined][] = [
      ['index.html', 'text/html; charset=utf-8'], ['APP.JS', 'text/javascript; charset=utf-8'], ['m.mjs', 'text/javascript; charset=utf-8'],
      ['s.css', 'text/css; charset=utf-8'], ['d.json', 'application/json; charset=utf-8'], ['i.svg', 'image/svg+xml'], ['i.png', 'image/png'],
      ['x.exe', undefined], ['README', undefined], ['.html', undefined], ['a.constructor', undefined], ['a.toString', undefined], ['a.', undefined],
    ];
    for (const [name, want] of cases) assert.equal(contentTypeFor(name), want, name);
  });
});

describe('plugin origin', () => {
  it('serves the files of a catalogue version with fixed types and nosniff', async () => {
    const cases: [string, string, Buffer][] = [
      [`${NOTES}/index.html`, 'text/html; charset=utf-8', file('index.html')],
      [`${NOTES}/index.html?v=2#x`, 'text/html; charset=utf-8', file('index.html')],
      [`${NOTES}/app.js`, 'text/javascript; charset=utf-8', file('app.js')],
      [`${NOTES}/lib/util.mjs`, 'text/javascript; charset=utf-8', file('lib', 'util.mjs')],
      [`${NOTES}/style.css`, 'text/css; charset=utf-8', file('style.css')],
      [`${NOTES}/data.json`, 'application/json; charset=utf-8', file('data.json')],
      [`${NOTES}/zefra-plugin.json`, 'application/json; charset=utf-8', file('zefra-plugin.json')],
      [`${NOTES}/icon.svg`, 'image/svg+xml', file('icon.svg')],
      [`${NOTES}/logo.png`, 'image/png', file('logo.png')],
      [`${NOTES}/alias.html`, 'text/html; charset=utf-8', file('index.html')],
      [`${NOTES}/folder.js/inner.js`, 'text/javascript; charset=utf-8', file('folder.js', 'inner.js')],
      ['/test.zefra.notes/1.1.0/index.html', 'text/html; charset=utf-8', readFileSync(join(plugins, 'test.zefra.notes', '1.1.0', 'index.html'))],
      ['/test.zefra.roster/2.0.0-beta.1/index.html', 'text/html; charset=utf-8', readFileSync(join(plugins, 'test.zefra.roster', '2.0.0-beta.1', 'index.html'))],
    ];
    for (const [path, type, body] of cases) {
      const res = await raw(path);
      assert.equal(res.status, 200, path);
      assert.equal(res.headers['content-type'], type, path);
      assert.equal(res.headers['x-content-type-options'], 'nosniff', path);
      assert.equal(res.headers['content-length'], String(body.length), path);
      assert.equal(res.headers['access-control-allow-origin'], '*', path);
      assert.equal(res.headers['access-control-allow-credentials'], undefined, path);
      assert.deepEqual(res.body, body, path);
    }
    const head = await raw(`${NOTES}/logo.png`, 'HEAD');
    assert.deepEqual([head.status, head.headers['content-length'], head.body.length], [200, String(file('logo.png').length), 0]);
  });

  it('refuses traversal, hidden files, listings, unknown plugins and versions and unknown types', async () => {
    const cases: [string, string, number][] = [
      ['dot-dot', `${NOTES}/../outside.txt`, 400],
      ['dot-dot twice', `${NOTES}/../../../secret.txt`, 400],
      ['encoded dot-dot', `${NOTES}/%2e%2e/outside.txt`, 400],
      ['upper-case encoded dot-dot', `${NOTES}/%2E%2E/%2E%2E/%2E%2E/secret.txt`, 400],
      ['dot-dot with an encoded slash', `${NOTES}/..%2Foutside.txt`, 400],
      ['backslash', `${NOTES}/..\\outside.txt`, 400],
      ['encoded backslash', `${NOTES}/..%5C..%5Csecret.txt`, 400],
      ['dot-dot in the version', '/test.zefra.notes/../test.zefra.notes/1.0.0/index.html', 400],
      ['double-encoded dot-dot', `${NOTES}/%252e%252e/outside.txt`, 404],
      ['link out of the folder', `${NOTES}/escape.txt`, 404],
      ['link to a folder outside', `${NOTES}/up/secret.txt`, 404],
      ['dot-file', `${NOTES}/.secret`, 404],
      ['encoded dot-file', `${NOTES}/%2esecret`, 404],
      ['file in a dot-folder', `${NOTES}/.private/key.txt`, 404],
      ['version folder listing', `${NOTES}/`, 404],
      ['version folder', NOTES, 404],
      ['sub-folder listing', `${NOTES}/lib/`, 404],
      ['sub-folder', `${NOTES}/lib`, 404],
      ['folder named like a file', `${NOTES}/folder.js`, 404],
      ['plugin folder', '/test.zefra.notes/', 404],
      ['root', '/', 404],
      ['beside the versions', '/test.zefra.notes/outside.txt', 404],
      ['a file taken for a version', '/test.zefra.notes/outside.txt/x.html', 404],
      ['unknown plugin', '/test.zefra.nope/1.0.0/index.html', 404],
      ['unknown version', '/test.zefra.notes/9.9.9/index.html', 404],
      ['a file of another version', '/test.zefra.notes/1.1.0/data.json', 404],
      ['missing file', `${NOTES}/nope.html`, 404],
      ['unknown type', `${NOTES}/notes.exe`, 404],
      ['no extension', `${NOTES}/README`, 404],
      ['absolute-form target', `http://example.com${NOTES}/index.html`, 400],
    ];
    for (const [label, path, status] of cases) {
      const res = await raw(path);
      assert.equal(res.status, status, `${label}: ${path}`);
      assert.equal(res.headers['x-content-type-options'], 'nosniff', label);
      assert.equal(res.headers['content-type'], 'text/plain; charset=utf-8', label);
      assert.ok(!res.body.toString().includes('outside'), label);
    }
    for (const method of ['POST', 'PUT', 'DELETE', 'OPTIONS']) {
      const res = await raw(`${NOTES}/index.html`, method);
      assert.deepEqual([res.status, res.headers.allow, res.headers['x-content-type-options']], [405, 'GET, HEAD', 'nosniff'], method);
    }
  });

  it('listens apart from the API, on its own port', async () => {
    assert.notEqual(new URL(svc.pluginUrl).port, new URL(svc.url).port);
    assert.equal((await fetch(`${svc.url}${NOTES}/index.html`)).status, 404, 'the API serves no plugin files');
    assert.equal((await fetch(`${svc.pluginUrl}/api/health`)).status, 404, 'the origin serves no API');
  });

  it('takes its address and the public origin from the settings, and refuses a port in use', async () => {
    const first = await startTestService({ ZEFRA_PLUGINS_DIR: plugins, ZEFRA_PLUGIN_ORIGIN: 'http://192.168.1.20:8788' });
    try {
      const owner = await register(first);
      const channel = await createChannel(first, owner);
      const res = await fetch(`${first.url}/api/channels/${channel.id}/plugins`, {
        method: 'POST', headers: { authorization: `Bearer ${owner.token}`, 'content-type': 'application/json' },
        body: JSON.stringify({ pluginId: 'test.zefra.notes', version: '1.0.0' }),
      });
      assert.equal((await res.json() as { baseUrl: string }).baseUrl, 'http://192.168.1.20:8788/test.zefra.notes/1.0.0');
      const port = new URL(first.pluginUrl).port;
      await assert.rejects(startTestService({ ZEFRA_PLUGINS_DIR: plugins, ZEFRA_PLUGIN_PORT: port }), /EADDRINUSE/);
    } finally {
      await first.stop();
    }
  });
});
