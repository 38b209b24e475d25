// One running copy of the desktop host per data folder: a second start on the same folder hands
// over to the running copy and ends; a start on another folder runs beside it; a copy that crashed
// leaves nothing in the way of the next start.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, realpathSync, rmSync } from 'node:fs';
import { tmpdir, userInfo } from 'node:os';
import { join } from 'node:path';
import { findWindows, launchHost, startHostProcess } from '../lib/host.mjs';
import { sleep, until } from '../lib/wait.mjs';

/** How a start that should end by itself ended; one still running after `limitMs` fails the test. */
async function endOf(start, limitMs = 20000) {
  const ended = await Promise.race([start.exited, sleep(limitMs).then(() => null)]);
  if (ended) return ended;
  try {
    process.kill(-start.proc.pid, 'SIGKILL');
  } catch {
    // already gone
  }
  throw new Error(`the start was still running after ${limitMs} ms:\n${start.stderr.join('\n')}`);
}

/** The running copy's socket for a data home: the name follows from the data folder's path. */
function instanceSocket(home) {
  let hash = 0xcbf29ce484222325n;
  for (const byte of Buffer.from(realpathSync(join(home, 'data', 'zud.izavadeza.voz')))) {
    hash = ((hash ^ BigInt(byte)) * 0x100000001b3n) & 0xffffffffffffffffn;
  }
  const runtime = process.env.XDG_RUNTIME_DIR || join(tmpdir(), `runtime-${userInfo().username}`);
  return join(runtime, `zud.izavadeza.voz-${hash.toString(16).padStart(16, '0')}`);
}

test('a second start on the same data folder hands over to the running copy and ends with status 0', async () => {
  const first = await launchHost();
  try {
    await first.page.evaluate(`__ZEFRA_HOST__.window.setTitle('Zefra DoZA - first copy').then(() => true)`);
    await until(() => findWindows('Zefra DoZA - first copy').length === 1);
    // No window manager runs here: nothing has given the window the focus yet.
    assert.equal(await first.page.evaluate('document.hasFocus()'), false);

    const second = await startHostProcess({ dataHome: first.home });
    assert.deepEqual(await endOf(second), { code: 0, signal: null });

    // The running copy showed and activated its window, and goes on.
    await first.page.waitFor('document.hasFocus()');
    assert.equal(findWindows('Zefra DoZA - first copy').length, 1);
    assert.equal(first.proc.exitCode, null);
    assert.equal(await first.page.evaluate('__ZEFRA_HOST__.app.getVersion()'), '0.48.0');
  } finally {
    await first.stop();
  }
});

test('a start on another data folder runs beside the first', async () => {
  const first = await launchHost();
  let other;
  try {
    other = await launchHost();
    for (const host of [first, other]) {
      assert.equal(host.proc.exitCode, null);
      assert.equal(await host.page.evaluate('__ZEFRA_HOST__.app.getVersion()'), '0.48.0');
    }
  } finally {
    await other?.stop();
    await first.stop();
  }
});

test('a copy that crashed leaves nothing in the way: the next start runs and is the copy to hand over to', async () => {
  const home = mkdtempSync(join(tmpdir(), 'zefra-single-instance-'));
  try {
    const crashed = await launchHost({ dataHome: home });
    const socket = instanceSocket(home);
    assert.ok(existsSync(socket), `no instance socket at ${socket}`);
    process.kill(-crashed.proc.pid, 'SIGKILL');
    await crashed.stop();
    assert.ok(existsSync(socket), 'the crash left no socket behind');

    const next = await launchHost({ dataHome: home });
    try {
      const later = await startHostProcess({ dataHome: home });
      assert.deepEqual(await endOf(later), { code: 0, signal: null });
      assert.equal(next.proc.exitCode, null);
    } finally {
      await next.stop();
    }
  } finally {
    rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  }
});
