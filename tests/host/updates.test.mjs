// Signed updates in the real host: the program copied into an install folder of its own checks
// the development feed at start, and installs and relaunches a newer signed release (a stand-in
// program that records its start). Releases it must refuse leave the folder as it was and the
// program shown. Screens are kept under artefacts/updates.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { execFileSync, spawn } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, readlinkSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { buildDir, HOST_SERVICE_PORT, hostServiceUnavailable, launchHost, repoRoot, startHostProcess } from '../lib/host.mjs';
import { startService } from '../lib/ui-env.mjs';
import { makeFeed, makeKeyPair } from '../lib/update-feed.mjs';
import { sleep, until } from '../lib/wait.mjs';

const ARTEFACTS = join(repoRoot, 'artefacts/updates');
const NEWER = '0.49.0';
const RUNNING = JSON.parse(readFileSync(join(repoRoot, 'package.json'), 'utf8')).version;

const sha = (file) => createHash('sha256').update(readFileSync(file)).digest('hex');
const folderState = (dir) => readdirSync(dir).sort().map((name) => `${name}:${sha(join(dir, name))}`);

// A program that ends while a page call waits would hold the run: bounded here.
describe('signed updates in the desktop host', { timeout: 180000 }, () => {
  let skip = null;
  let svc;
  let work;
  let feed;
  let installDir;
  let program;
  let standin;
  let devSecretKey;
  let otherKey;
  let slow;

  const checksSoFar = () => svc.log.join('').split('\n').filter((l) => l.includes('/api/updates/latest')).length;

  /** Serves `file` in small pieces; with `stallAfter`, sends that many bytes and then nothing. */
  function slowServer() {
    const routes = new Map();
    const server = createServer((req, res) => {
      const route = routes.get(req.url);
      if (!route) return res.writeHead(404).end();
      if (route.redirect) return res.writeHead(302, { Location: route.redirect }).end();
      const bytes = readFileSync(route.file);
      res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': bytes.length });
      let sent = 0;
      const limit = route.stallAfter ?? bytes.length;
      const timer = setInterval(() => {
        if (sent >= limit) {
          clearInterval(timer);
          if (sent >= bytes.length) res.end();
          return; // stalled: the connection stays open and silent
        }
        const piece = bytes.subarray(sent, Math.min(limit, sent + route.piece));
        sent += piece.length;
        res.write(piece);
      }, route.every);
      req.on('close', () => clearInterval(timer));
    });
    return new Promise((resolve) => server.listen(0, '127.0.0.1', () => {
      resolve({
        origin: `http://127.0.0.1:${server.address().port}`,
        serve: (path, route) => routes.set(path, route),
        close: () => new Promise((r) => { server.closeAllConnections(); server.close(r); }),
      });
    }));
  }

  /** The feed's record, changed by `edit`, and the package URL made absolute when `url` is given. */
  function publish({ version = NEWER, key = devSecretKey, edit, url } = {}) {
    const { record, recordFile, name } = makeFeed({ feed, packageFile: standin, version, secretKeyFile: key, notes: 'Notas' });
    if (url) record.platforms['linux-x86_64'].url = url;
    edit?.(record);
    writeFileSync(recordFile, JSON.stringify(record));
    return { record, name };
  }

  async function startProgram(env = {}, dataHome = undefined) {
    const checks = checksSoFar();
    const host = await launchHost({ binary: program, dataHome, env: { ZEFRA_STANDIN_LOG: join(work, 'standin.log'), ...env } });
    return { host, checks };
  }

  async function screenshot(host, name) {
    mkdirSync(ARTEFACTS, { recursive: true });
    const { data } = await host.page.send('Page.captureScreenshot', { format: 'png' });
    writeFileSync(join(ARTEFACTS, name), Buffer.from(data, 'base64'));
  }

  /** The program went through its check and is shown: the sign-in screen, no update screen. */
  async function assertShownAfterCheck(host, checks) {
    await until(() => checksSoFar() > checks, 15000);
    await host.page.waitFor(`!!document.querySelector('.signin') && !document.querySelector('[data-update-screen]')`, 15000);
  }

  before(async () => {
    skip = await hostServiceUnavailable();
    if (skip) return;
    rmSync(ARTEFACTS, { recursive: true, force: true });
    work = mkdtempSync(join(tmpdir(), 'zefra-updates-'));
    feed = join(work, 'feed');
    installDir = join(work, 'install');
    mkdirSync(installDir);
    program = join(installDir, 'zefra');
    standin = join(work, 'zefra-doza');
    copyFileSync(join(buildDir, 'src/host/updater/zefra_update_standin'), standin);
    devSecretKey = execFileSync(join(repoRoot, 'scripts/dev-update-key.sh'), ['--secret']).toString().trim();
    otherKey = makeKeyPair(join(work, 'other-key')).secretKeyFile;
    slow = await slowServer();
    svc = await startService({ port: HOST_SERVICE_PORT, env: { ZEFRA_UPDATE_FEED: feed, ZEFRA_LOG_LEVEL: 'debug' } });
  });

  after(async () => {
    await svc?.stop();
    await slow?.close();
    if (work) rmSync(work, { recursive: true, force: true });
  });

  // Each case starts from the program as built.
  const freshInstall = () => {
    rmSync(installDir, { recursive: true, force: true });
    mkdirSync(installDir);
    copyFileSync(join(buildDir, 'src/host/zefra'), program);
    execFileSync('chmod', ['755', program]);
    return folderState(installDir);
  };

  test('a release of the running version is not offered', async (t) => {
    if (skip) return t.skip(skip);
    const before = freshInstall();
    publish({ version: RUNNING });
    const { host, checks } = await startProgram();
    try {
      await assertShownAfterCheck(host, checks);
      await sleep(500);
      assert.equal(await host.page.evaluate(`!!document.querySelector('[data-update-screen]')`), false);
    } finally {
      await host.stop();
    }
    assert.deepEqual(folderState(installDir), before);
  });

  const refused = [
    { name: 'signed with another key', publish: () => publish({ key: otherKey }), error: /key/i },
    {
      name: 'without an entry for linux-x86_64',
      publish: () => publish({ edit: (r) => { r.platforms = { 'windows-x86_64': r.platforms['linux-x86_64'] }; } }),
      error: /linux-x86_64/,
    },
    {
      name: 'whose signed version is older than the one offered',
      publish: () => {
        // A genuine signature of an older release, offered as the newer one.
        const old = publish({ version: '0.47.0' });
        return publish({ edit: (r) => { r.platforms['linux-x86_64'] = old.record.platforms['linux-x86_64']; } });
      },
      error: /0\.47\.0/,
    },
    {
      name: 'from a server that stalls',
      publish: () => {
        slow.serve('/stalls', { file: standin, piece: 4096, every: 20, stallAfter: 8192 });
        return publish({ url: `${slow.origin}/stalls` });
      },
      env: { ZEFRA_UPDATE_STALL_TIMEOUT_MS: '1500' },
      error: /no data for 2 s/,
    },
    {
      name: 'that redirects to plain http beyond this computer',
      publish: () => {
        slow.serve('/redirects', { redirect: 'http://192.0.2.10/zefra-doza' });
        return publish({ url: `${slow.origin}/redirects` });
      },
      error: /refused a redirect to http:\/\/192\.0\.2\.10/,
    },
  ];
  for (const c of refused) {
    test(`a release ${c.name} is refused, the folder is unchanged and the program shown`, async (t) => {
      if (skip) return t.skip(skip);
      const before = freshInstall();
      c.publish();
      const { host, checks } = await startProgram(c.env);
      try {
        await assertShownAfterCheck(host, checks);
        await until(() => host.stderr.some((l) => l.startsWith('[updater]') && c.error.test(l)), 15000);
        await host.page.waitFor(`!document.querySelector('[data-update-screen]') && !!document.querySelector('.signin')`, 10000);
        assert.equal(existsSync(join(work, 'standin.log')), false, 'nothing was started');
      } finally {
        await host.stop();
      }
      assert.deepEqual(folderState(installDir), before);
    });
  }

  test('a newer signed release is downloaded, swapped in and started; the next start checks nothing', async (t) => {
    if (skip) return t.skip(skip);
    freshInstall();
    const oldSha = sha(program);
    // Slow enough to see the download on screen.
    slow.serve('/newer', { file: standin, piece: 1024, every: 150 });
    publish({ url: `${slow.origin}/newer` });
    // The web view's data outlives the run: the next start reads what this one stored.
    const dataHome = mkdtempSync(join(work, 'data-'));
    const { host, checks } = await startProgram({}, dataHome);
    let exit;
    try {
      await until(() => checksSoFar() > checks, 15000);
      await host.page.waitFor(`document.querySelector('[data-update-screen]')?.textContent.includes('Descargando actualización...')`, 15000);
      const text = await host.page.evaluate(`document.querySelector('[data-update-screen]').textContent`);
      assert.match(text, /ZEFRA/);
      assert.match(text, new RegExp(`Nueva versión disponible — v${NEWER.replace(/\./g, '\\.')}`));
      assert.match(text, /No cierres la aplicación/);
      await screenshot(host, 'downloading.png');
      exit = await Promise.race([host.exited, sleep(30000).then(() => null)]);
    } finally {
      await host.stop();
    }
    assert.deepEqual(exit, { code: 0, signal: null }, 'the old program ends normally');
    assert.equal(sha(program), sha(standin), 'the new release is in place');
    assert.equal(sha(join(installDir, 'zefra.previous')), oldSha, 'the old program is kept');
    assert.deepEqual(readdirSync(installDir).sort(), ['zefra', 'zefra.previous'], 'nothing else is left');
    await until(() => existsSync(join(work, 'standin.log')), 10000);
    assert.match(readFileSync(join(work, 'standin.log'), 'utf8'), new RegExp(`started .* ${program.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}`));

    // The previous program on the same data: the run after an update makes no request.
    copyFileSync(join(installDir, 'zefra.previous'), program);
    const checksBefore = checksSoFar();
    const next = await launchHost({ binary: program, dataHome });
    try {
      await next.page.waitFor(`!!document.querySelector('.signin')`, 15000);
      await sleep(3000);
      assert.equal(checksSoFar(), checksBefore, 'no update check after an update');
      assert.equal(await next.page.evaluate(`localStorage.getItem('zefra-just-updated')`), null);
    } finally {
      await next.stop();
    }
  });

  test('installed with make install-user and started through its link, the update replaces the file the link names', async (t) => {
    if (skip) return t.skip(skip);
    const home = mkdtempSync(join(work, 'user-'));
    execFileSync(join(repoRoot, 'scripts/install-user.sh'), { env: { ...process.env, ZEFRA_INSTALL_HOME: home, ZEFRA_BUILD: buildDir } });
    const link = join(home, '.local/bin/zefra');
    const installed = join(home, '.local/lib/zefra-doza/zefra');
    const oldSha = sha(installed);
    publish();
    rmSync(join(work, 'standin.log'), { force: true });
    const host = await startHostProcess({ binary: link, dataHome: mkdtempSync(join(work, 'data-')), env: { ZEFRA_STANDIN_LOG: join(work, 'standin.log') } });
    const exit = await Promise.race([host.exited, sleep(40000).then(() => null)]);
    if (!exit) process.kill(-host.proc.pid, 'SIGKILL');
    assert.deepEqual(exit, { code: 0, signal: null }, host.stderr.filter((l) => l.includes('updater')).join('\n'));
    assert.equal(readlinkSync(link), installed, 'the link is kept');
    assert.equal(sha(installed), sha(standin));
    assert.equal(sha(`${installed}.previous`), oldSha);
    await until(() => existsSync(join(work, 'standin.log')), 10000);
    assert.match(readFileSync(join(work, 'standin.log'), 'utf8'), /started .* \S+\/\.local\/lib\/zefra-doza\/zefra\n/);
  });

  // The endpoint itself misbehaving: the service's port taken over for these last cases.
  const unansweredEndpoint = [
    {
      name: 'a check that is never answered',
      // Accepts and reads, answers nothing.
      server: `import socket, time
s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(('127.0.0.1', ${HOST_SERVICE_PORT})); s.listen(16); print('ready', flush=True)
held = []
while True:
    c, _ = s.accept(); held.append(c)`,
      env: { ZEFRA_UPDATE_CHECK_TIMEOUT_MS: '1500' },
      error: /update check: no answer within 2 s/,
    },
    {
      name: 'a service that cannot be reached',
      // A full accept queue that is never served: further connections are not completed.
      server: `import socket, time
s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(('127.0.0.1', ${HOST_SERVICE_PORT})); s.listen(0)
fill = []
for _ in range(3):
    c = socket.socket(); c.setblocking(False)
    try: c.connect(('127.0.0.1', ${HOST_SERVICE_PORT}))
    except BlockingIOError: pass
    fill.append(c)
time.sleep(0.3); print('ready', flush=True); time.sleep(600)`,
      env: { ZEFRA_UPDATE_CONNECT_TIMEOUT_MS: '1500' },
      error: /update check: no connection to 127\.0\.0\.1 within 2 s/,
    },
  ];
  for (const c of unansweredEndpoint) {
    test(`${c.name} gives the program back`, async (t) => {
      if (skip) return t.skip(skip);
      await svc?.stop();
      svc = null;
      const server = spawn('python3', ['-c', c.server], { stdio: ['ignore', 'pipe', 'inherit'] });
      try {
        await new Promise((resolve, reject) => {
          server.stdout.once('data', resolve);
          server.once('exit', (code) => reject(new Error(`the stand-in endpoint ended (${code})`)));
        });
        const before = freshInstall();
        const host = await launchHost({ binary: program, env: c.env });
        try {
          await until(() => host.stderr.some((l) => l.startsWith('[updater]') && c.error.test(l)), 15000);
          await host.page.waitFor(`!!document.querySelector('.signin') && !document.querySelector('[data-update-screen]')`, 10000);
        } finally {
          await host.stop();
        }
        assert.deepEqual(folderState(installDir), before);
      } finally {
        server.kill('SIGKILL');
      }
    });
  }
});
