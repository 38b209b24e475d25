// A loopback companion on Linux against the Windows build of the bridge running under Wine (Wine's
// sockets are the host's): the bridge folder in the roaming known folder, its files, the icacls call
// on the new token file (the recording stand-in beside the program), and the loopback login; then
// the Windows build of zefra-companion logging in to it.
// Usage: node scripts/windows-bridge-companion.mjs <windows build folder>
import { execFile, spawn } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, rmSync } from 'node:fs';
import { userInfo } from 'node:os';
import path from 'node:path';
import assert from 'node:assert/strict';
import WebSocket from 'ws';

const build = path.resolve(process.argv[2] ?? 'build/windows');
const prefix = process.env.ZEFRA_WINEPREFIX ?? path.join(build, 'wineprefix');
const user = userInfo().username;
const roaming = path.join(prefix, 'drive_c', 'users', user, 'AppData', 'Roaming');
const folder = path.join(roaming, 'zefra');
const winFolder = `C:\\users\\${user}\\AppData\\Roaming\\zefra`;
const work = path.join(build, 'companion-run');
rmSync(folder, { recursive: true, force: true }); // a new token, so icacls is called
rmSync(work, { recursive: true, force: true });
mkdirSync(work, { recursive: true });
const callsLog = path.join(work, 'icacls-calls.txt');

const bridge = spawn(path.resolve('scripts/wine-run.sh'), [path.join(build, 'zefra_bridge_run.exe')], {
  env: { ...process.env, ZEFRA_WINEPREFIX: prefix, ZEFRA_FAKE_ICACLS_LOG: 'Z:' + callsLog.replaceAll('/', '\\') },
  stdio: ['pipe', 'pipe', 'pipe'],
});
let out = '';
let err = '';
bridge.stdout.on('data', (d) => (out += d));
bridge.stderr.on('data', (d) => (err += d));

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
async function until(what, done, ms = 60000) {
  const end = Date.now() + ms;
  while (!done()) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}\nstderr:\n${err}\nstdout:\n${out}`);
    await sleep(50);
  }
}

// The replies to one login attempt, until the bridge closes the connection.
function login(port, message) {
  return new Promise((resolve, reject) => {
    const ws = new WebSocket(`ws://127.0.0.1:${port}/`);
    const got = [];
    ws.on('message', (m) => {
      got.push(m.toString());
      if (got.length === 1) ws.send(JSON.stringify(message));
      if (JSON.parse(m.toString()).event === 'authed') ws.close();
    });
    ws.on('close', () => resolve(got));
    ws.on('error', reject);
  });
}

let failed = false;
try {
  await until('the listener line', () => /\[bridge\] listening on /.test(err));
  const port = Number(readFileSync(path.join(folder, 'bridge.port'), 'utf8'));
  assert.match(readFileSync(path.join(folder, 'bridge.port'), 'utf8'), /^\d+$/);
  assert.ok(port >= 48799 && port <= 48809, `port ${port}`);
  const lines = err.split(/\r?\n/);
  assert.ok(lines.includes(`[bridge] wrote port file ${winFolder}\\bridge.port -> ${port}`), err);
  assert.ok(lines.includes(`[bridge] listening on 127.0.0.1:${port} (lan_mode=false)`), err);
  await until('the listener event', () => out.includes('bridge:listener-changed'));
  assert.ok(out.split(/\r?\n/).includes(`event bridge:listener-changed {"lan_mode":false,"port":${port}}`), out);

  const token = readFileSync(path.join(folder, 'bridge.token'), 'utf8');
  assert.match(token, /^[0-9a-f]{64}$/);
  assert.ok(existsSync(callsLog), 'icacls was not called');
  assert.deepEqual(readFileSync(callsLog, 'utf8').split('\n'), [
    `${winFolder}\\bridge.token`, '/inheritance:r', '/grant:r', `${user}:F`, '', '',
  ]);

  const required = '{"event":"loopback-auth-required","version":1}';
  assert.deepEqual(await login(port, { token }), [required, '{"event":"authed"}']);
  const changed = (token[0] === 'a' ? 'b' : 'a') + token.slice(1);
  const refused = '{"event":"auth-failed","reason":"bad-token"}';
  assert.deepEqual(await login(port, { token: changed }), [required, refused]);
  assert.deepEqual(await login(port, { token: token + '0' }), [required, refused]);
  console.log(`[windows] loopback companion from Linux: authed on port ${port}, bad tokens refused, icacls called`);

  // zefra-companion.exe under Wine believes the same files through its owner and access-list
  // check, logs in, and its "mode ptt" reaches the bridge as the protocol's "mute.set".
  const companion = await new Promise((resolve) => {
    execFile(path.resolve('scripts/wine-run.sh'), [path.join(build, 'zefra-companion.exe'), 'mode', 'ptt'],
      { env: { ...process.env, ZEFRA_WINEPREFIX: prefix }, timeout: 60000 },
      (error, stdout, stderr) => resolve({ code: error ? error.code : 0, stderr }));
  });
  assert.equal(companion.code, 0, companion.stderr);
  const request = JSON.stringify({ v: 1, t: 'mute.set', d: { value: false }, id: 'cli-1' });
  await until('the companion request', () => out.split(/\r?\n/).includes(`event bridge:incoming ${JSON.stringify(request)}`));
  console.log('[windows] zefra-companion.exe: logged in with the bridge files, "mode ptt" sent as "mute.set"');
} catch (e) {
  failed = true;
  console.error(e.stack ?? e);
} finally {
  bridge.stdin.end(); // the bridge ends with its input
  const ended = await Promise.race([new Promise((r) => bridge.on('exit', () => r(true))), sleep(15000)]);
  if (!ended) {
    console.error('[windows] the bridge did not end with its input');
    bridge.kill();
    failed = true;
  }
}
process.exit(failed ? 1 : 0);
