// Environment for browser end-to-end tests of the interface: the development service on a free
// port with a temporary data folder, the interface built against it, a static server and Chromium.
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, existsSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join, normalize } from 'node:path';
import { freePort, repoRoot } from './host.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export const CHROMIUM_ARGS = [
  '--no-sandbox', '--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run',
  '--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream', '--autoplay-policy=no-user-gesture-required',
];

function workerBin() {
  return process.env.MEDIASOUP_WORKER_BIN || execFileSync(join(repoRoot, 'scripts/sfu-worker-path.sh')).toString().trim();
}

/**
 * `pluginPort`: where the plugin files are served; any free port unless a test frames them. `env`:
 * further service settings.
 */
export async function startService({ port, pluginPort = 0, env = {} } = {}) {
  port ??= await freePort();
  const dataDir = mkdtempSync(join(tmpdir(), 'zefra-svc-'));
  const log = [];
  const proc = spawn(process.execPath, ['--import', 'tsx', 'src/main.ts'], {
    cwd: join(repoRoot, 'service'),
    env: {
      ...process.env,
      ZEFRA_PORT: String(port),
      ZEFRA_PLUGIN_PORT: String(pluginPort),
      ZEFRA_DATA_DIR: dataDir,
      ZEFRA_LOG_LEVEL: 'warn',
      // Every test user signs up from loopback.
      ZEFRA_SIGNUPS_PER_HOUR: '100000',
      MEDIASOUP_WORKER_BIN: workerBin(),
      ...env,
    },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  proc.stdout.on('data', (d) => log.push(d.toString()));
  proc.stderr.on('data', (d) => log.push(d.toString()));
  const origin = `http://127.0.0.1:${port}`;
  const deadline = Date.now() + 30000;
  for (;;) {
    if (proc.exitCode !== null) throw new Error(`service exited: ${log.join('')}`);
    try {
      const res = await fetch(`${origin}/api/health`);
      if (res.ok) break;
    } catch {
      /* not yet */
    }
    if (Date.now() > deadline) throw new Error(`service did not start: ${log.join('')}`);
    await sleep(200);
  }
  return {
    origin,
    port,
    log,
    async stop() {
      if (proc.exitCode === null) {
        proc.kill('SIGTERM');
        await new Promise((r) => {
          const t = setTimeout(() => proc.kill('SIGKILL'), 5000);
          proc.once('exit', () => (clearTimeout(t), r()));
        });
      }
      rmSync(dataDir, { recursive: true, force: true });
    },
  };
}

/** The saved settings' format version, read from the interface's source. */
export const SETTINGS_VERSION = Number(/SETTINGS_VERSION = (\d+)/.exec(readFileSync(join(repoRoot, 'ui/core/stores/settingsStore.ts'), 'utf8'))[1]);

/**
 * Init script: writes `captureEngine` into the saved settings before the interface reads them.
 * Takes [engine, version]; an engine of null leaves the settings alone.
 */
export const SEED_CAPTURE_ENGINE = ([engine, version]) => {
  if (!engine) return;
  let saved = null;
  try {
    saved = JSON.parse(localStorage.getItem('zefra-settings'));
  } catch {
    /* unreadable: replaced below */
  }
  if (!saved?.state) saved = { state: {}, version };
  saved.state.captureEngine = engine;
  localStorage.setItem('zefra-settings', JSON.stringify(saved));
};

/** Builds the interface with the given service origin into a temporary folder. */
export function buildUi(apiBaseUrl) {
  const outDir = mkdtempSync(join(tmpdir(), 'zefra-ui-'));
  execFileSync(process.execPath, [join(repoRoot, 'node_modules/vite/bin/vite.js'), 'build', '--logLevel', 'warn', '--outDir', outDir, '--emptyOutDir'], {
    cwd: join(repoRoot, 'ui'),
    env: { ...process.env, VITE_API_BASE_URL: apiBaseUrl },
    stdio: ['ignore', 'ignore', 'inherit'],
  });
  return outDir;
}

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.mjs': 'text/javascript', '.css': 'text/css', '.png': 'image/png', '.jpg': 'image/jpeg', '.mp4': 'video/mp4', '.svg': 'image/svg+xml', '.wav': 'audio/wav', '.mp3': 'audio/mpeg' };

export async function serveStatic(dir) {
  const server = createServer((req, res) => {
    const path = normalize(decodeURIComponent(new URL(req.url, 'http://x').pathname)).replace(/^(\.\.[/\\])+/, '');
    let file = join(dir, path);
    if (!file.startsWith(dir) || !existsSync(file) || statSync(file).isDirectory()) file = join(dir, 'index.html');
    res.setHeader('content-type', TYPES[extname(file)] ?? 'application/octet-stream');
    res.end(readFileSync(file));
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  return { origin: `http://127.0.0.1:${server.address().port}`, close: () => new Promise((r) => server.close(r)) };
}

export async function launchChromium() {
  const { chromium } = await import('playwright-core');
  return chromium.launch({ executablePath: '/usr/bin/chromium', args: CHROMIUM_ARGS });
}

/** Signs in through the development Google page that opens as a popup. */
export async function signIn(page, username) {
  const popupPromise = page.waitForEvent('popup');
  await page.getByRole('button', { name: 'Continuar con Google' }).click();
  const popup = await popupPromise;
  await popup.waitForLoadState();
  await popup.getByLabel('Nombre de usuario').fill(username);
  await popup.getByRole('button', { name: 'Entrar' }).click();
  await popup.waitForLoadState();
  await page.getByTitle('Crear canal').waitFor({ timeout: 15000 });
  await popup.close().catch(() => {});
  // The web banner sits where the dock appears; close it as a user would.
  await page.getByRole('button', { name: 'Descartar' }).click();
}

/**
 * Users of one browser against one service: REST calls with a user's token, and new signed-in
 * pages (1280×800) with the given init scripts. `consoleLines` collects the pages' console.
 */
export function browserUsers({ svc, web, browser, initScripts = [], consoleLines = null }) {
  async function api(token, path, method = 'GET', body) {
    const res = await fetch(`${svc.origin}${path}`, {
      method,
      headers: { Authorization: `Bearer ${token}`, ...(body ? { 'content-type': 'application/json' } : {}) },
      body: body ? JSON.stringify(body) : undefined,
    });
    if (!res.ok) throw new Error(`${method} ${path}: ${res.status}`);
    return res.status === 204 ? null : res.json();
  }

  async function newUser(name, extraScripts = []) {
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    const page = await context.newPage();
    for (const script of [...initScripts, ...extraScripts]) await page.addInitScript(script);
    if (consoleLines) page.on('console', (m) => consoleLines.push(`${name}: ${m.text()}`));
    await page.goto(`${web.origin}/`);
    await signIn(page, name);
    const token = await page.evaluate(() => localStorage.getItem('zefra-auth-token-web'));
    return { page, token };
  }

  return { api, newUser };
}

/** Reloads each page (opened before the channel was made or joined) and selects the channel. */
export async function selectChannel(pages, channelId) {
  for (const page of pages) {
    await page.reload();
    await page.locator(`[data-channel-id="${channelId}"]`).click();
  }
}
