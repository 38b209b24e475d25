// Launches the desktop host under the current X display with remote debugging on a free port.
import { spawn, execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { isAbsolute, join } from 'node:path';
import { CdpSession, waitForTarget } from './cdp.mjs';

export const repoRoot = new URL('../..', import.meta.url).pathname;
export const buildDir = process.env.ZEFRA_BUILD ?? join(repoRoot, 'build');

export function freePort() {
  return new Promise((resolve, reject) => {
    const srv = createServer();
    srv.unref();
    srv.on('error', reject);
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
  });
}

// The desktop host's content policy only lets its interface reach the service origin it was built
// with: the development default on this port.
export const HOST_SERVICE_PORT = 8787;
/** The plugin origin the desktop host is built to frame (PLUGIN_HOST_ORIGIN). */
export const HOST_PLUGIN_PORT = 8788;

export function portFree(port) {
  return new Promise((resolve) => {
    const srv = createServer();
    srv.once('error', () => resolve(false));
    srv.listen(port, '127.0.0.1', () => srv.close(() => resolve(true)));
  });
}

/**
 * Why a test of the host against its built-in service origin cannot run on this machine now, or
 * null. On a developer's machine a running `make run` holds the port; in CI the test must run.
 */
export async function hostServiceUnavailable() {
  let reason = null;
  if (!existsSync(join(buildDir, 'src/host/zefra'))) reason = 'the host is not built';
  else if (!(await portFree(HOST_SERVICE_PORT))) reason = `port ${HOST_SERVICE_PORT} is in use`;
  if (reason && process.env.CI) throw new Error(`the host test cannot run: ${reason}`);
  return reason;
}

/**
 * Runs `binary` (under the build folder, or an absolute path) with its data, configuration and cache under `home` and DevTools on `debugPort`,
 * in a process group of its own (so the web engine's helpers can be reached too).
 */
function spawnHost(binary, home, debugPort, env) {
  if (!process.env.DISPLAY) throw new Error('DISPLAY is not set: run the tests through scripts/test.sh');
  const stderr = [];
  const proc = spawn(isAbsolute(binary) ? binary : join(buildDir, binary), [], {
    env: {
      ...process.env,
      XDG_DATA_HOME: join(home, 'data'),
      XDG_CONFIG_HOME: join(home, 'config'),
      XDG_CACHE_HOME: join(home, 'cache'),
      QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${debugPort}`,
      QTWEBENGINE_DISABLE_SANDBOX: '1',
      QTWEBENGINE_CHROMIUM_FLAGS: ['--disable-gpu', '--use-fake-device-for-media-stream', process.env.QTWEBENGINE_CHROMIUM_FLAGS ?? ''].join(' ').trim(),
      ...env,
    },
    stdio: ['ignore', 'ignore', 'pipe'],
    detached: true,
  });
  proc.stderr.on('data', (d) => stderr.push(...d.toString().split('\n').filter(Boolean)));
  const exited = new Promise((resolve) => proc.once('exit', (code, signal) => resolve({ code, signal })));
  return { proc, exited, stderr };
}

/**
 * Starts `binary` on the data home `dataHome` and returns at once, without waiting for a page:
 * for starts that are expected to end by themselves.
 */
export async function startHostProcess({ binary = 'src/host/zefra-testhost', dataHome, env = {} }) {
  return spawnHost(binary, dataHome, await freePort(), env);
}

/**
 * Starts `binary` (a path under the build folder) and returns once its main page has loaded.
 * A fresh data home is used unless `dataHome` is given (to test persistence across runs).
 */
export async function launchHost({ binary = 'src/host/zefra-testhost', dataHome, env = {} } = {}) {
  const port = await freePort();
  const ownHome = !dataHome;
  const home = dataHome ?? mkdtempSync(join(tmpdir(), 'zefra-host-'));
  const { proc, exited, stderr } = spawnHost(binary, home, port, env);
  /** Signals the host's process group; false once no process of it is left. */
  const signalGroup = (signal) => {
    try {
      process.kill(-proc.pid, signal);
      return true;
    } catch {
      return false;
    }
  };

  const target = await waitForTarget(port, (t) => t.url.startsWith('zefra://app/'));
  const page = await CdpSession.connect(target.webSocketDebuggerUrl);
  await page.waitFor(`document.readyState === 'complete' && typeof window.__ZEFRA_HOST__ === 'object'`);

  return {
    port,
    proc,
    page,
    targetId: target.id,
    stderr,
    exited,
    home,
    async pageFor(predicate) {
      const t = await waitForTarget(port, predicate);
      return CdpSession.connect(t.webSocketDebuggerUrl);
    },
    async stop() {
      page.close();
      // The web engine's helper processes outlive the host for a moment and keep writing into the
      // data home: end the whole process group before removing it.
      signalGroup('SIGTERM');
      const timer = setTimeout(() => signalGroup('SIGKILL'), 5000);
      await exited;
      for (let i = 0; i < 50 && signalGroup(0); i++) await new Promise((r) => setTimeout(r, 100));
      signalGroup('SIGKILL');
      clearTimeout(timer);
      if (ownHome) rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
    },
  };
}

/** X11 windows whose title matches exactly, with their geometry (xdotool), on `env`'s display. */
export function findWindows(title, env = process.env) {
  let ids;
  try {
    ids = execFileSync('xdotool', ['search', '--onlyvisible', '--name', `^${title.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`], { env })
      .toString().split('\n').filter(Boolean);
  } catch {
    return [];
  }
  const geometry = (id) => {
    try {
      return execFileSync('xdotool', ['getwindowgeometry', '--shell', id], { env, stdio: ['ignore', 'pipe', 'ignore'] }).toString();
    } catch {
      return null; // gone between the search and now
    }
  };
  return ids.flatMap((id) => {
    const out = geometry(id);
    if (out === null) return [];
    const get = (k) => Number(out.match(new RegExp(`${k}=(\\d+)`))?.[1]);
    return [{ id, width: get('WIDTH'), height: get('HEIGHT'), x: get('X'), y: get('Y') }];
  });
}
