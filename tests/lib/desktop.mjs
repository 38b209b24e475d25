// A private X display with a window manager and a compositor, like a user's desktop: for tests of
// windows that stack, take the focus or blend (Xvfb alone has neither).
import { execFileSync, spawn } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function readDisplayNumber(proc) {
  return new Promise((resolve, reject) => {
    let text = '';
    proc.stdout.on('data', (d) => {
      text += d;
      if (text.includes('\n')) resolve(Number(text.trim()));
    });
    proc.once('exit', (code) => reject(new Error(`Xvfb ended (${code})`)));
  });
}

/** Starts Xvfb (width × height), openbox and (unless told not to) xcompmgr; `stop()` ends them. */
export async function startDesktop({ width = 1280, height = 800, compositor: withCompositor = true } = {}) {
  const xvfb = spawn('Xvfb', ['-displayfd', '1', '-screen', '0', `${width}x${height}x24`, '-nolisten', 'tcp', '+extension', 'Composite'], {
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  const display = `:${await readDisplayNumber(xvfb)}`;
  const env = { ...process.env, DISPLAY: display };
  const wm = spawn('openbox', ['--sm-disable'], { env, stdio: 'ignore' });
  const compositor = withCompositor ? spawn('xcompmgr', [], { env, stdio: 'ignore' }) : null;
  // The window manager owns the screen once it has set its check window on the root.
  for (let i = 0; i < 100; i++) {
    try {
      if (execFileSync('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], { env }).toString().includes('window id')) break;
    } catch {
      // not yet
    }
    await sleep(100);
  }
  return {
    display,
    env,
    /** A PNG of the whole screen, as the user sees it. */
    screenshot(dir, name) {
      mkdirSync(dir, { recursive: true });
      const file = join(dir, name);
      execFileSync('ffmpeg', ['-loglevel', 'error', '-y', '-f', 'x11grab', '-video_size', `${width}x${height}`, '-i', display, '-frames:v', '1', file], { env });
      return file;
    },
    async stop() {
      for (const p of [compositor, wm, xvfb]) p?.kill();
      await sleep(100);
    },
  };
}
