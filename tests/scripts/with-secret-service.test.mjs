// scripts/with-secret-service.sh: one command in a private keyring; its exit status is kept and
// nothing of its throw-away home (keyring with the secrets, service data) is left behind.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { repoRoot } from '../lib/host.mjs';

const script = join(repoRoot, 'scripts/with-secret-service.sh');

// Stores a secret in the private keyring, reads it back and reports where the home was.
const commandBody = `
  printf 'kept-secret' | secret-tool store --label probe service zefra-script-test account probe
  printf 'home=%s\\n' "$HOME"
  printf 'secret=%s\\n' "$(secret-tool lookup service zefra-script-test account probe)"
  [ -d "$XDG_DATA_HOME/keyrings" ] && echo 'keyring-on-disk'
  echo started`;

/** Runs the script in its own process group with TMPDIR pointing at `folder`. */
function runScript(folder, tail) {
  const proc = spawn(script, ['bash', '-c', `${commandBody}\n${tail}`], {
    env: { ...process.env, TMPDIR: folder },
    stdio: ['ignore', 'pipe', 'pipe'],
    detached: true,
  });
  let out = '';
  let err = '';
  proc.stderr.on('data', (d) => (err += d.toString()));
  const started = new Promise((resolve) =>
    proc.stdout.on('data', (d) => {
      out += d.toString();
      if (out.includes('started\n')) resolve();
    }),
  );
  const exited = new Promise((resolve) => proc.once('exit', (code, signal) => resolve({ code, signal })));
  return { proc, started, exited, output: () => out, errors: () => err };
}

function checkRanInPrivateHome(output, folder) {
  assert.match(output, new RegExp(`^home=${folder.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}/`, 'm'));
  assert.match(output, /^secret=kept-secret$/m);
  assert.match(output, /^keyring-on-disk$/m);
}

const finishedCases = [
  { name: 'a command that succeeds', tail: 'exit 0', status: 0 },
  { name: 'a command that fails', tail: 'exit 3', status: 3 },
];

for (const c of finishedCases) {
  test(`${c.name}: its exit status is kept and the private home is removed`, async () => {
    const folder = mkdtempSync(join(tmpdir(), 'zefra-script-test-'));
    try {
      const run = runScript(folder, c.tail);
      const { code } = await run.exited;
      checkRanInPrivateHome(run.output(), folder);
      assert.equal(code, c.status, run.errors());
      assert.deepEqual(readdirSync(folder), []);
    } finally {
      rmSync(folder, { recursive: true, force: true });
    }
  });
}

test('stopped by a signal to its process group (as timeout does): the private home is removed', async () => {
  const folder = mkdtempSync(join(tmpdir(), 'zefra-script-test-'));
  try {
    const run = runScript(folder, 'sleep 60');
    await run.started;
    process.kill(-run.proc.pid, 'SIGTERM');
    const { code, signal } = await run.exited;
    checkRanInPrivateHome(run.output(), folder);
    assert.notEqual(code ?? signal, 0);
    assert.deepEqual(readdirSync(folder), []);
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
});
