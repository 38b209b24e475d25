import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { request, type IncomingHttpHeaders } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { PassThrough } from 'node:stream';
import { fileURLToPath } from 'node:url';
import { after, before, describe, it } from 'node:test';
import { makeFeed, makeKeyPair } from '../../tests/lib/update-feed.mjs';
import {
  packageNameCheck, parseReleaseRecord, requestOrigin, resolveReleaseUrls, UPDATE_ERRORS, type ReleaseRecord,
} from '../src/domain/update-feed.js';
import { api, startTestService, type TestService } from './helpers.js';

const SCRIPT = fileURLToPath(new URL('../../scripts/make-update-feed.mjs', import.meta.url));

const folders: string[] = [];
function tempFolder(prefix = 'zefra-feed-test-'): string {
  const dir = mkdtempSync(join(tmpdir(), prefix));
  folders.push(dir);
  return dir;
}

interface RawAnswer {
  status: number;
  headers: IncomingHttpHeaders;
  body: Buffer;
}

/** A GET sent exactly as written: fetch would tidy "..", and may not set Host itself. */
function rawGet(url: string, path: string, headers: Record<string, string> = {}): Promise<RawAnswer> {
  const { hostname, port } = new URL(url);
  return new Promise((resolve, reject) => {
    const req = request({ host: hostname, port, path, headers: { connection: 'close', ...headers }, agent: false }, (res) => {
      const chunks: Buffer[] = [];
      res.on('data', (c: Buffer) => chunks.push(c));
      res.on('end', () => resolve({ status: res.statusCode ?? 0, headers: res.headers, body: Buffer.concat(chunks) }));
      res.on('error', reject);
    });
    req.on('error', reject);
    req.end();
  });
}

function minisignVerify(publicKeyFile: string, file: string, signatureFile: string) {
  return spawnSync('minisign', ['-V', '-p', publicKeyFile, '-m', file, '-x', signatureFile], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
}

after(() => {
  for (const dir of folders) rmSync(dir, { recursive: true, force: true });
});

describe('the release record (pure)', () => {
  it('accepts records the host decides about itself', () => {
    const accepted: [string, unknown][] = [
      ['a version alone', { version: '0.49.0' }],
      ['platforms without windows-x86_64', { version: '0.49.0', platforms: { 'linux-x86_64': { url: 'files/a', signature: 'c2ln' } } }],
      ['an entry without signature', { version: '0.49.0', platforms: { 'windows-x86_64': { url: 'https://x.example/a.msi' } } }],
      ['url and signature on the record itself', { version: '0.49.0', url: 'files/a', signature: 'c2ln', with_elevated_task: true }],
      ['fields of its own', { version: '0.49.0', notes: 'n', pub_date: '2025-01-01T00:00:00Z', extra: [1] }],
    ];
    for (const [label, record] of accepted) {
      const parsed = parseReleaseRecord(JSON.stringify(record));
      assert.ok(parsed.ok, label);
      assert.deepEqual(parsed.record, record, label);
    }
  });

  it('refuses what cannot be answered, saying why', () => {
    const refused: [string, string, RegExp][] = [
      ['not JSON', '{"version": "0.49.0"', /no es JSON/],
      ['an array', '[]', /objeto JSON/],
      ['null', 'null', /objeto JSON/],
      ['no version', '{"notes": "x"}', /"version"/],
      ['a numeric version', '{"version": 49}', /"version"/],
      ['notes not text', '{"version": "0.49.0", "notes": 1}', /"notes"/],
      ['platforms a list', '{"version": "0.49.0", "platforms": []}', /"platforms" debe ser un objeto/],
      ['an entry not an object', '{"version": "0.49.0", "platforms": {"linux-x86_64": "files/a"}}', /platforms\["linux-x86_64"\] debe/],
      ['a numeric url', '{"version": "0.49.0", "platforms": {"linux-x86_64": {"url": 5}}}', /platforms\["linux-x86_64"\]\."url"/],
      ['an empty signature', '{"version": "0.49.0", "signature": ""}', /"signature"/],
      ['a url no origin resolves', '{"version": "0.49.0", "url": "//"}', /"url" no es una dirección válida/],
      ['elevated task as text', '{"version": "0.49.0", "with_elevated_task": "yes"}', /"with_elevated_task"/],
    ];
    for (const [label, text, reason] of refused) {
      const parsed = parseReleaseRecord(text);
      assert.equal(parsed.ok, false, label);
      if (parsed.ok) continue;
      assert.ok(parsed.error.startsWith(UPDATE_ERRORS.broken), label);
      assert.match(parsed.error, reason, label);
    }
  });

  it('resolves relative package URLs against the base and keeps absolute ones', () => {
    const base = 'http://10.0.0.5:8787/api/updates/';
    const record: ReleaseRecord = {
      version: '0.49.0',
      url: 'files/top',
      platforms: {
        'linux-x86_64': { url: 'files/zefra-0.49.0', signature: 's' },
        'windows-x86_64': { url: 'https://downloads.example/zefra.msi', signature: 't', with_elevated_task: true },
        'darwin-aarch64': { url: '/elsewhere/pkg' },
        'linux-aarch64': { signature: 'u' },
      },
    };
    const before = structuredClone(record);
    assert.deepEqual(resolveReleaseUrls(record, base), {
      version: '0.49.0',
      url: 'http://10.0.0.5:8787/api/updates/files/top',
      platforms: {
        'linux-x86_64': { url: 'http://10.0.0.5:8787/api/updates/files/zefra-0.49.0', signature: 's' },
        'windows-x86_64': { url: 'https://downloads.example/zefra.msi', signature: 't', with_elevated_task: true },
        'darwin-aarch64': { url: 'http://10.0.0.5:8787/elsewhere/pkg' },
        'linux-aarch64': { signature: 'u' },
      },
    });
    assert.deepEqual(record, before, 'the record read from the file is left alone');
  });

  it('checks package names and Host headers', () => {
    const names: [string, 'ok' | 400 | 404][] = [
      ['zefra-0.49.0', 'ok'], ['a..b', 'ok'], ['setup.exe', 'ok'],
      ['..', 400], ['.', 400], ['../latest.json', 400], ['a/b', 400], ['a\\b', 400], ['a\0b', 400], ['a\nb', 400], ['x'.repeat(256), 400],
      ['.hidden', 404], ['', 404],
    ];
    for (const [name, expected] of names) assert.equal(packageNameCheck(name), expected, JSON.stringify(name));
    const hosts: [string, string, string | undefined][] = [
      ['http', '127.0.0.1:8787', 'http://127.0.0.1:8787'],
      ['https', 'updates.example', 'https://updates.example'],
      ['http', '[::1]:8787', 'http://[::1]:8787'],
      ['http', '', undefined],
      ['http', 'a.example/evil', undefined],
      ['http', 'a b', undefined],
      ['http', 'user@a.example', undefined],
      ['ftp', 'a.example', undefined],
    ];
    for (const [protocol, host, expected] of hosts) assert.equal(requestOrigin(protocol, host), expected, `${protocol} ${host}`);
  });
});

describe('no update feed set', () => {
  let svc: TestService;
  before(async () => {
    svc = await startTestService({ ZEFRA_UPDATE_FEED: '' });
  });
  after(async () => {
    await svc.stop();
  });

  it('answers 204 without a body, and serves no package', async () => {
    const latest = await rawGet(svc.url, '/api/updates/latest?current_version=0.48.0&target=windows&arch=x86_64');
    assert.equal(latest.status, 204);
    assert.equal(latest.body.length, 0);
    assert.equal((await rawGet(svc.url, '/api/updates/files/zefra-0.49.0')).status, 404);
  });
});

describe('an update feed folder', () => {
  const feed = tempFolder();
  const files = join(feed, 'files');
  const recordFile = join(feed, 'latest.json');
  const logLines: { level: number; msg: string; reason?: string }[] = [];
  let svc: TestService;

  before(async () => {
    const logStream = new PassThrough();
    logStream.on('data', (d: Buffer) => logLines.push(...d.toString().split('\n').filter(Boolean).map((l) => JSON.parse(l))));
    svc = await startTestService({ ZEFRA_UPDATE_FEED: feed, ZEFRA_LOG_LEVEL: 'warn' }, { logStream });
  });
  after(async () => {
    await svc.stop();
  });

  const writeRecord = (record: unknown) => writeFileSync(recordFile, typeof record === 'string' ? record : JSON.stringify(record));

  it('answers 204 while the folder holds no latest.json', async () => {
    rmSync(recordFile, { force: true });
    const latest = await rawGet(svc.url, '/api/updates/latest?current_version=0.48.0');
    assert.equal(latest.status, 204);
    assert.equal(latest.body.length, 0);
  });

  it('answers the record with relative package URLs made absolute on the origin the request reached', async () => {
    writeRecord({
      version: '0.49.0',
      notes: 'Arreglos',
      pub_date: '2025-06-01T12:00:00Z',
      platforms: {
        'linux-x86_64': { url: 'files/zefra-0.49.0', signature: 'c2ln' },
        'windows-x86_64': { url: 'https://downloads.example/zefra-0.49.0.msi', signature: 'c2lnMg==', with_elevated_task: false },
      },
    });
    const expected = (origin: string) => ({
      version: '0.49.0',
      notes: 'Arreglos',
      pub_date: '2025-06-01T12:00:00Z',
      platforms: {
        'linux-x86_64': { url: `${origin}/api/updates/files/zefra-0.49.0`, signature: 'c2ln' },
        'windows-x86_64': { url: 'https://downloads.example/zefra-0.49.0.msi', signature: 'c2lnMg==', with_elevated_task: false },
      },
    });
    // The host adds its version, target and architecture; they change nothing.
    const answer = await api(svc, 'GET', '/api/updates/latest?current_version=0.48.0&target=windows&arch=x86_64');
    assert.equal(answer.status, 200);
    assert.match(answer.headers.get('content-type') ?? '', /^application\/json/);
    assert.equal(answer.headers.get('cache-control'), 'no-store');
    assert.deepEqual(answer.body, expected(svc.url));

    // Reached under another name (a LAN address, a proxy's host), the URLs follow it.
    const port = new URL(svc.url).port;
    const other = await rawGet(svc.url, '/api/updates/latest', { host: `localhost:${port}` });
    assert.equal(other.status, 200);
    assert.deepEqual(JSON.parse(other.body.toString()), expected(`http://localhost:${port}`));

    // Read at each request: a new release shows at once.
    writeRecord({ version: '0.50.0', url: 'files/zefra-0.50.0', signature: 'c2ln' });
    const newer = await api(svc, 'GET', '/api/updates/latest');
    assert.deepEqual(newer.body, { version: '0.50.0', url: `${svc.url}/api/updates/files/zefra-0.50.0`, signature: 'c2ln' });
  });

  it('serves a feed made by makeFeed whose package verifies with minisign against the signature in the record', async () => {
    const keys = makeKeyPair(tempFolder('zefra-feed-keys-'));
    assert.equal(keys.publicKeyBase64.length, 152);
    assert.deepEqual(Buffer.from(keys.publicKeyBase64, 'base64'), readFileSync(keys.publicKeyFile));
    const work = tempFolder('zefra-feed-package-');
    const packageFile = join(work, 'zefra');
    // Several read chunks' worth, so the stream really has pieces to join.
    const bytes = randomBytes(300_000);
    writeFileSync(packageFile, bytes);

    const made = makeFeed({ feed, packageFile, version: '0.49.0', secretKeyFile: keys.secretKeyFile, notes: 'Notas', pubDate: '2025-06-01T12:00:00Z' });
    assert.equal(made.name, 'zefra-0.49.0');

    const latest = await api(svc, 'GET', '/api/updates/latest');
    assert.equal(latest.status, 200);
    assert.equal(latest.body.version, '0.49.0');
    assert.equal(latest.body.notes, 'Notas');
    assert.equal(latest.body.pub_date, '2025-06-01T12:00:00Z');
    assert.deepEqual(Object.keys(latest.body.platforms), ['linux-x86_64']);
    const entry = latest.body.platforms['linux-x86_64'];
    assert.equal(entry.url, `${svc.url}/api/updates/files/zefra-0.49.0`);
    const signature = Buffer.from(entry.signature, 'base64');
    assert.deepEqual(signature, readFileSync(made.signatureFile), 'the record carries the whole .minisig file');

    const download = await fetch(entry.url);
    assert.equal(download.status, 200);
    assert.equal(download.headers.get('content-type'), 'application/octet-stream');
    assert.equal(download.headers.get('content-length'), String(bytes.length));
    const body = Buffer.from(await download.arrayBuffer());
    assert.ok(body.equals(bytes), 'byte-exact');

    const check = join(work, 'check');
    mkdirSync(check);
    writeFileSync(join(check, 'pkg'), body);
    writeFileSync(join(check, 'pkg.minisig'), signature);
    const verified = minisignVerify(keys.publicKeyFile, join(check, 'pkg'), join(check, 'pkg.minisig'));
    assert.equal(verified.status, 0, verified.stderr);
    assert.match(verified.stdout, /Trusted comment: timestamp:\d+ file:zefra-0\.49\.0 version:0\.49\.0 platform:linux-x86_64/);

    // The check is a real one: a changed byte, or another key, fails it.
    const tampered = Buffer.from(body);
    tampered[1000] ^= 0xff;
    writeFileSync(join(check, 'pkg'), tampered);
    assert.notEqual(minisignVerify(keys.publicKeyFile, join(check, 'pkg'), join(check, 'pkg.minisig')).status, 0);
    writeFileSync(join(check, 'pkg'), body);
    const otherKeys = makeKeyPair(tempFolder('zefra-feed-keys-'));
    assert.notEqual(minisignVerify(otherKeys.publicKeyFile, join(check, 'pkg'), join(check, 'pkg.minisig')).status, 0);
  });

  it('serves an empty package with a zero length', async () => {
    mkdirSync(files, { recursive: true });
    writeFileSync(join(files, 'empty-1.0.0'), '');
    const answer = await rawGet(svc.url, '/api/updates/files/empty-1.0.0');
    assert.equal(answer.status, 200);
    assert.equal(answer.headers['content-length'], '0');
    assert.equal(answer.body.length, 0);
  });

  it('serves nothing but the plain files of files/', async () => {
    mkdirSync(join(files, 'folder'), { recursive: true });
    writeFileSync(join(files, '.hidden'), 'secret');
    writeFileSync(join(feed, 'outside'), 'secret');
    writeFileSync(join(files, 'plain'), 'plain bytes');
    symlinkSync(join(feed, 'outside'), join(files, 'link-out'));
    symlinkSync(join(files, 'plain'), join(files, 'link-in'));
    symlinkSync(join(files, '.hidden'), join(files, 'link-hidden'));
    writeRecord({ version: '0.49.0' });
    const cases: [string, number][] = [
      ['plain', 200],
      ['link-in', 200],
      ['..', 400],
      ['%2e%2e', 400],
      ['..%2Flatest.json', 400],
      ['%2e%2e%2flatest.json', 400],
      ['..%5Clatest.json', 400],
      ['files%2Fplain', 400],
      ['a%00b', 400],
      ['.hidden', 404],
      ['%2ehidden', 404],
      ['missing', 404],
      ['folder', 404],
      ['link-out', 404],
      ['link-hidden', 404],
      ['../latest.json', 404],
      ['../outside', 404],
    ];
    for (const [name, status] of cases) {
      const answer = await rawGet(svc.url, `/api/updates/files/${name}`);
      assert.equal(answer.status, status, name);
      if (status === 200) {
        assert.equal(answer.body.toString(), 'plain bytes', name);
        continue;
      }
      assert.ok(!answer.body.toString().includes('secret') && !answer.body.toString().includes('0.49.0'), name);
      assert.equal(typeof JSON.parse(answer.body.toString()).error, 'string', name);
    }
  });

  it('answers 500 with the reason for a broken latest.json, logs it, and keeps serving', async () => {
    const broken: [string, RegExp][] = [
      ['{"version": "0.49.0", "platforms": {', /no es JSON/],
      ['', /no es JSON/],
      ['{"platforms": {}}', /"version"/],
      ['{"version": "0.49.0", "platforms": {"windows-x86_64": {"url": ["files/a"]}}}', /"url"/],
    ];
    for (const [text, reason] of broken) {
      writeRecord(text);
      const seen = logLines.length;
      const answer = await api(svc, 'GET', '/api/updates/latest');
      assert.equal(answer.status, 500, text);
      assert.ok(answer.body.error.startsWith(UPDATE_ERRORS.broken), text);
      assert.match(answer.body.error, reason, text);
      const logged = logLines.slice(seen).filter((l) => l.msg === 'update feed: latest.json is broken');
      assert.equal(logged.length, 1, text);
      assert.equal(logged[0]!.reason, answer.body.error);
      assert.equal((await api(svc, 'GET', '/api/health')).status, 200, text);
    }
    // A folder where the file should be cannot be read: 500, not a crash.
    rmSync(recordFile);
    mkdirSync(recordFile);
    const unreadable = await api(svc, 'GET', '/api/updates/latest');
    assert.equal(unreadable.status, 500);
    assert.equal(unreadable.body.error, UPDATE_ERRORS.unreadable);
    rmSync(recordFile, { recursive: true });

    writeRecord({ version: '0.49.0' });
    assert.deepEqual((await api(svc, 'GET', '/api/updates/latest')).body, { version: '0.49.0' });
  });
});

describe('scripts/make-update-feed.mjs', () => {
  const run = (args: string[]) => spawnSync(process.execPath, [SCRIPT, ...args], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });

  it('writes a signed feed from the command line', () => {
    const keys = makeKeyPair(tempFolder('zefra-feed-keys-'));
    const work = tempFolder('zefra-feed-cli-');
    writeFileSync(join(work, 'setup.exe'), 'MZ fake installer');
    const feed = join(work, 'feed');
    const result = run(['--feed', feed, '--package', join(work, 'setup.exe'), '--version', '1.2.3-beta.1', '--platform', 'windows-x86_64',
      '--secret-key', keys.secretKeyFile, '--notes', 'Versión de prueba', '--pub-date', '2025-06-01T12:00:00Z']);
    assert.equal(result.status, 0, result.stderr);
    const record = JSON.parse(readFileSync(join(feed, 'latest.json'), 'utf8'));
    assert.deepEqual(Object.keys(record).sort(), ['notes', 'platforms', 'pub_date', 'version']);
    assert.equal(record.version, '1.2.3-beta.1');
    assert.equal(record.notes, 'Versión de prueba');
    assert.equal(record.pub_date, '2025-06-01T12:00:00Z');
    assert.deepEqual(Object.keys(record.platforms), ['windows-x86_64']);
    assert.equal(record.platforms['windows-x86_64'].url, 'files/setup.exe-1.2.3-beta.1');
    const packagePath = join(feed, 'files', 'setup.exe-1.2.3-beta.1');
    assert.equal(readFileSync(packagePath, 'utf8'), 'MZ fake installer');
    const sig = join(work, 'from-record.minisig');
    writeFileSync(sig, Buffer.from(record.platforms['windows-x86_64'].signature, 'base64'));
    const verified = minisignVerify(keys.publicKeyFile, packagePath, sig);
    assert.equal(verified.status, 0, verified.stderr);
    assert.match(verified.stdout, /version:1\.2\.3-beta\.1 platform:windows-x86_64\n/);
  });

  it('refuses wrong arguments with a message and writes nothing', () => {
    const keys = makeKeyPair(tempFolder('zefra-feed-keys-'));
    const work = tempFolder('zefra-feed-cli-');
    writeFileSync(join(work, 'zefra'), 'bytes');
    writeFileSync(join(work, '.zefra'), 'bytes');
    const feed = join(work, 'feed');
    const good = { '--feed': feed, '--package': join(work, 'zefra'), '--version': '0.49.0', '--secret-key': keys.secretKeyFile };
    const cases: [string, Record<string, string | undefined>, RegExp][] = [
      ['no feed', { '--feed': undefined }, /feed folder is missing/],
      ['no key', { '--secret-key': undefined }, /secret key is missing/],
      ['a short version', { '--version': '0.49' }, /semantic version/],
      ['an unknown platform', { '--platform': 'windows-amd64' }, /platform must be/],
      ['a date that is not ISO', { '--pub-date': 'yesterday' }, /ISO 8601/],
      ['a missing package', { '--package': join(work, 'nothing') }, /package is not a file/],
      ['a folder as package', { '--package': work }, /package is not a file/],
      ['a hidden package name', { '--package': join(work, '.zefra') }, /must not start with "."/],
      ['a missing key file', { '--secret-key': join(work, 'none.key') }, /secret key file does not exist/],
      ['a file that is no minisign key', { '--secret-key': join(work, 'zefra') }, /minisign -S failed/],
      ['an unknown option', { '--sign': 'x' }, /Unknown option/],
    ];
    for (const [label, change, message] of cases) {
      const options = { ...good, ...change };
      const args = Object.entries(options).flatMap(([k, v]) => (v === undefined ? [] : [k, v]));
      const result = run(args);
      assert.equal(result.status, 2, label);
      assert.match(result.stderr, message, label);
      assert.match(result.stderr, /Usage:/, label);
      assert.equal(existsSync(join(feed, 'latest.json')), false, label);
      assert.deepEqual(existsSync(join(feed, 'files')) ? readdirSync(join(feed, 'files')) : [], [], label);
    }
  });
});
