// zefra-companion, the command-line companion, against the real host: it finds the bridge through
// the host's folder, watches the protocol and remote-controls the voice panel.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, execFileSync, spawn } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { HOST_SERVICE_PORT, buildDir, hostServiceUnavailable, launchHost, repoRoot } from '../lib/host.mjs';
import { hostJoinRoom, serviceCall, signInHost } from '../lib/host-session.mjs';
import { restartableService } from '../voice/voice-env.mjs';
import { sleep, until } from '../lib/wait.mjs';

const cli = join(buildDir, 'src/companion/zefra-companion');
const SCREENS = join(process.env.ZEFRA_ARTEFACTS || join(repoRoot, 'artefacts'), 'screens');

/** Runs the command line to its end (inside network namespace `ns` when given): exit code, stdout and stderr. */
function runCli(args, env, ns) {
  const [file, argv] = ns ? ['ip', ['netns', 'exec', ns, cli, ...args]] : [cli, args];
  return new Promise((resolve) => {
    execFile(file, argv, { env: { ...process.env, ...env }, timeout: 20000 }, (error, stdout, stderr) => {
      resolve({ code: error ? error.code : 0, stdout, stderr });
    });
  });
}

/** `watch` in the background, its stdout split into lines as they come. */
function startWatch(args, env, ns) {
  const [file, argv] = ns ? ['ip', ['netns', 'exec', ns, cli, 'watch', ...args]] : [cli, ['watch', ...args]];
  const proc = spawn(file, argv, { env: { ...process.env, ...env } });
  const lines = [];
  let partial = '';
  let stderr = '';
  proc.stdout.on('data', (chunk) => {
    partial += chunk.toString();
    const parts = partial.split('\n');
    partial = parts.pop();
    lines.push(...parts);
  });
  proc.stderr.on('data', (chunk) => { stderr += chunk.toString(); });
  const exited = new Promise((resolve) => proc.once('exit', resolve));
  return { proc, lines, exited, stderr: () => stderr };
}

describe('zefra-companion against the host', () => {
  let skip = null;
  let svc;
  let host;
  let env;
  let token;
  let watcher;
  let tablet;
  let ns = null;
  const scratch = mkdtempSync(join(tmpdir(), 'zefra-cli-'));
  const mode = () => host.page.evaluate(`document.querySelector('[data-voice-mode]').textContent`);

  before(async () => {
    skip = await hostServiceUnavailable();
    if (skip) return;
    svc = await restartableService({ port: HOST_SERVICE_PORT });
    host = await launchHost({ binary: 'src/host/zefra' });
    env = { XDG_CONFIG_HOME: join(host.home, 'config') };
    const folder = join(host.home, 'config', 'zefra');
    await until(() => existsSync(join(folder, 'bridge.port')));
    token = readFileSync(join(folder, 'bridge.token'), 'utf8').trim();
    const session = await signInHost(host, 'piloto');
    const channel = await serviceCall(svc.origin, session, '/api/channels', 'POST', { name: 'Escuadra' });
    await serviceCall(svc.origin, session, `/api/channels/${channel.id}/rooms`, 'POST', { name: 'Cabina', parentId: null });
    await hostJoinRoom(host.page, channel.id, 'Cabina');
  });

  after(async () => {
    for (const w of [watcher, tablet]) {
      w?.proc.kill('SIGTERM');
      await w?.exited;
    }
    if (ns) execFileSync('ip', ['netns', 'del', ns]);
    await host?.stop();
    await svc?.stop();
    rmSync(scratch, { recursive: true, force: true });
  });

  test('watch prints "state.full" then "welcome" as JSON lines', async (t) => {
    if (skip) return t.skip(skip);
    watcher = startWatch([], env);
    await until(() => watcher.lines.length >= 2);
    const [full, welcome] = watcher.lines.slice(0, 2).map((line) => JSON.parse(line));
    assert.equal(full.t, 'state.full');
    assert.equal(full.d.user.username, 'piloto');
    assert.equal(full.d.voice.inRoom, true);
    assert.equal(welcome.t, 'welcome');
    assert.equal(welcome.d.bridgeVersion, 1);
  });

  test('mute requests flip the voice mode, and the watcher sees the patches', async (t) => {
    if (skip) return t.skip(skip);
    assert.equal(await mode(), 'VOX');
    const steps = [
      { args: ['mute', 'toggle'], mode: 'PTT', isMuted: false, changes: true },
      { args: ['mute', 'off'], mode: 'PTT', isMuted: false, changes: false },
      { args: ['mute', 'toggle'], mode: 'VOX', isMuted: true, changes: true },
      { args: ['mute', 'off'], mode: 'PTT', isMuted: false, changes: true },
      { args: ['mute', 'on'], mode: 'VOX', isMuted: true, changes: true },
    ];
    for (const step of steps) {
      const seen = watcher.lines.length;
      const { code, stderr } = await runCli(step.args, env);
      assert.equal(code, 0, `${step.args.join(' ')}: ${stderr}`);
      await host.page.waitFor(`document.querySelector('[data-voice-mode]').textContent === '${step.mode}'`);
      // A change reaches the watcher as a voice patch with the new flag.
      const patch = () => watcher.lines.slice(seen).map((l) => JSON.parse(l)).filter((m) => m.t === 'state.patch' && m.d.voice).pop();
      if (step.changes) assert.equal((await until(patch)).d.voice.isMuted, step.isMuted);
    }
    assert.equal(await mode(), 'VOX');
  });

  test('mode and mic, named by what they do, send the requests of their aliases mute and deafen', async (t) => {
    if (skip) return t.skip(skip);
    assert.equal(await mode(), 'VOX');
    // The watcher's latest voice patch since line `seen` that carries `key`.
    const lastVoice = (seen, key) =>
      watcher.lines.slice(seen).map((l) => JSON.parse(l)).filter((m) => m.t === 'state.patch' && m.d.voice && key in m.d.voice).pop();
    for (const step of [
      { args: ['mode', 'ptt'], mode: 'PTT', isMuted: false },
      { args: ['mode', 'toggle'], mode: 'VOX', isMuted: true },
      { args: ['mode', 'ptt'], mode: 'PTT', isMuted: false },
      { args: ['mode', 'open'], mode: 'VOX', isMuted: true },
    ]) {
      const seen = watcher.lines.length;
      const { code, stderr } = await runCli(step.args, env);
      assert.equal(code, 0, `${step.args.join(' ')}: ${stderr}`);
      await host.page.waitFor(`document.querySelector('[data-voice-mode]').textContent === '${step.mode}'`);
      assert.equal((await until(() => lastVoice(seen, 'isMuted'))).d.voice.isMuted, step.isMuted);
    }
    // The microphone mute reaches companions as "isDeafened"; the voice mode stays as it is.
    for (const step of [
      { args: ['mic', 'off'], muted: true },
      { args: ['mic', 'on'], muted: false },
      { args: ['deafen', 'on'], muted: true },
      { args: ['mic', 'toggle'], muted: false },
    ]) {
      const seen = watcher.lines.length;
      const { code, stderr } = await runCli(step.args, env);
      assert.equal(code, 0, `${step.args.join(' ')}: ${stderr}`);
      const patch = await until(() => lastVoice(seen, 'isDeafened'));
      assert.equal(patch.d.voice.isDeafened, step.muted, step.args.join(' '));
    }
    assert.equal(await mode(), 'VOX');
  });

  test('--help and -h print what each command does and exit 0', async (t) => {
    if (skip) return t.skip(skip);
    for (const flag of ['--help', '-h']) {
      const help = await runCli([flag], env);
      assert.equal(help.code, 0, flag);
      assert.equal(help.stderr, '');
      assert.match(help.stdout, /^usage: zefra-companion /);
      for (const line of ['mode ptt|open|toggle', 'mic on|off|toggle', 'mute on|off|toggle', 'deafen on|off|toggle'])
        assert.ok(help.stdout.includes(`\n  ${line} `), `${flag}: ${line}`);
    }
  });

  test('an unknown channel is answered with "channel-not-found" and exit code 3', async (t) => {
    if (skip) return t.skip(skip);
    const { code, stdout, stderr } = await runCli(['channel', 'select', 'nope'], env);
    assert.equal(code, 3);
    assert.equal(stdout, '');
    assert.match(stderr, /channel-not-found: Channel nope is not in your list/);
    // The error reached every companion, the watcher too, with the request's id.
    await until(() => watcher.lines.some((l) => JSON.parse(l).t === 'error'));
    const error = watcher.lines.map((l) => JSON.parse(l)).find((m) => m.t === 'error');
    assert.deepEqual(error.d, { code: 'channel-not-found', message: 'Channel nope is not in your list', refId: 'cli-1' });
  });

  test('a wrong loopback token is refused with exit code 2; bad arguments give 64; no token is printed', async (t) => {
    if (skip) return t.skip(skip);
    const fake = join(scratch, 'zefra');
    mkdirSync(fake, { recursive: true });
    copyFileSync(join(host.home, 'config', 'zefra', 'bridge.port'), join(fake, 'bridge.port'));
    writeFileSync(join(fake, 'bridge.token'), 'f'.repeat(64));
    const refused = await runCli(['mute', 'toggle'], { XDG_CONFIG_HOME: scratch });
    assert.equal(refused.code, 2);
    assert.match(refused.stderr, /bad-token/);
    assert.equal(await mode(), 'VOX');

    for (const args of [['mute'], ['mode', 'loud'], ['mic'], ['fly'], ['volume', 'input', 'loud'], ['pair', '--pin', '123456'], ['--frobnicate', 'watch']]) {
      const bad = await runCli(args, env);
      assert.equal(bad.code, 64, args.join(' '));
      assert.match(bad.stderr, /usage: zefra-companion/);
    }

    assert.equal(watcher.proc.exitCode, null, 'the watcher is still running');
    assert.ok(!watcher.lines.join('\n').includes(token));
    assert.ok(!watcher.stderr().includes(token));
  });

  test('a device in another network namespace pairs with the PIN over LAN, watches with its token, and is revoked', async (t) => {
    if (skip) return t.skip(skip);
    if (process.getuid?.() !== 0) return t.skip('network namespaces need root');
    // A namespace of its own joined by a veth pair: the device's only way in is the LAN address.
    const n = process.pid % 200 + 20;
    ns = `zefra-cli-${process.pid}`;
    const [hostIf, nsIf] = [`zch${process.pid % 100000}`, `zcn${process.pid % 100000}`];
    const [hostIp, nsIp] = [`10.213.${n}.1`, `10.213.${n}.2`];
    for (const cmd of [
      ['netns', 'add', ns],
      ['link', 'add', hostIf, 'type', 'veth', 'peer', 'name', nsIf],
      ['link', 'set', nsIf, 'netns', ns],
      ['addr', 'add', `${hostIp}/24`, 'dev', hostIf],
      ['link', 'set', hostIf, 'up'],
      ['-n', ns, 'addr', 'add', `${nsIp}/24`, 'dev', nsIf],
      ['-n', ns, 'link', 'set', nsIf, 'up'],
      ['-n', ns, 'link', 'set', 'lo', 'up'],
    ]) execFileSync('ip', cmd);
    const device = { XDG_CONFIG_HOME: join(scratch, 'tablet') };

    // Loopback only at first: the namespace cannot reach the bridge.
    const port = Number(readFileSync(join(host.home, 'config', 'zefra', 'bridge.port'), 'utf8'));
    const early = await runCli(['--host', hostIp, '--port', String(port), 'pair', '--pin', '000000'], device, ns);
    assert.equal(early.code, 1, early.stderr);
    assert.match(early.stderr, /cannot connect/);

    const invoke = (cmd, args = {}) => host.page.evaluate(`window.__ZEFRA_HOST__.invoke(${JSON.stringify(cmd)}, ${JSON.stringify(args)})`);
    await host.page.evaluate(`(async () => {
      window.listenerChanges = [];
      await window.__ZEFRA_HOST__.listen('bridge:listener-changed', (e) => window.listenerChanges.push(e.payload));
      return true; })()`);
    // The user switches LAN on in Ajustes generales › "Tablet / LAN" and reads the PIN there.
    const openLanPage = async () => {
      await host.page.evaluate(`[...document.querySelectorAll('.settings nav button')].find((b) => b.textContent.includes('Tablet / LAN')).click()`);
      await host.page.waitFor(`!document.body.innerText.includes('Cargando estado del bridge…')`);
    };
    await host.page.evaluate(`document.querySelector('button[title="Ajustes generales"]').click()`);
    await host.page.waitFor(`[...document.querySelectorAll('.settings nav button')].some((b) => b.textContent.includes('Tablet / LAN'))`);
    await openLanPage();
    assert.equal(await host.page.evaluate(`!!document.querySelector('[data-lan-pin]')`), false);
    await host.page.evaluate(`document.querySelector('.settings input[role="switch"]').click()`);
    const lan = await host.page.waitFor(`window.listenerChanges.find((p) => p.lan_mode)`);
    await host.page.waitFor(`!!document.querySelector('[data-lan-pin]')`);
    const info = { pin: await host.page.evaluate(`document.querySelector('[data-lan-pin]').textContent`) };
    assert.match(info.pin, /^[0-9]{6}$/);
    assert.equal(info.pin, (await invoke('bridge_get_pairing_info')).pin);
    const countdown = () => host.page.evaluate(`Number(document.querySelector('[data-lan-countdown]').textContent.match(/^Expira en (\\d+)s$/)[1])`);
    const first = await countdown();
    assert.ok(first > 50 && first <= 60, `countdown ${first}`);
    await sleep(2100);
    assert.ok((await countdown()) <= first - 2, 'the countdown runs');
    // The page lists this PC's address with the bridge's port, which the device is told to use.
    await host.page.waitFor(`!!document.querySelector(${JSON.stringify(`[data-lan-address="${hostIp}:${lan.port}"]`)})`);
    const at = ['--host', hostIp, '--port', String(lan.port)];

    // A saved token is needed before anything but pairing; a wrong PIN is refused.
    const unpaired = await runCli([...at, 'watch'], device, ns);
    assert.equal(unpaired.code, 2);
    assert.match(unpaired.stderr, /pair first/);
    const wrongPin = String((Number(info.pin) + 1) % 1000000).padStart(6, '0');
    const wrong = await runCli([...at, 'pair', '--pin', wrongPin], device, ns);
    assert.equal(wrong.code, 2);
    assert.match(wrong.stderr, /wrong-pin/);
    await sleep(5100); // the wrong PIN locks pairing for five seconds

    const paired = await runCli([...at, 'pair', '--pin', info.pin, '--label', 'Tablet'], device, ns);
    assert.equal(paired.code, 0, paired.stderr);
    const saved = join(scratch, 'tablet', 'zefra-companion', 'device.json');
    assert.equal(statSync(saved).mode & 0o777, 0o600);
    const [listed] = (await invoke('bridge_get_pairing_info')).paired_devices;
    assert.equal(listed.label, 'Tablet');
    assert.ok(!paired.stdout.includes(listed.token) && !paired.stderr.includes(listed.token));
    assert.equal(JSON.parse(readFileSync(saved, 'utf8')).devices[0].token, listed.token);

    tablet = startWatch([...at, '--hello'], device, ns);
    await until(() => tablet.lines.some((l) => JSON.parse(l).t === 'state.full'));
    assert.equal(JSON.parse(tablet.lines.find((l) => JSON.parse(l).t === 'state.full')).d.user.username, 'piloto');
    assert.ok(!tablet.lines.join('\n').includes(listed.token));

    // The open settings screen lists the device as soon as it paired, without being opened again;
    // "Revocar" removes it, ends its open watch with the reason, and its token stops working.
    await host.page.waitFor(`!!document.querySelector('[data-lan-device="Tablet"]')`, 3000);
    // The screen with an address, a PIN and a paired device, at the usual and the minimum size.
    mkdirSync(SCREENS, { recursive: true });
    for (const [w, h] of [[1280, 800], [900, 600]]) {
      await host.page.evaluate(`window.__ZEFRA_HOST__.window.setSize(${w}, ${h})`);
      await host.page.waitFor(`innerWidth === ${w} && innerHeight === ${h}`);
      await host.page.evaluate(`new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r(true))))`);
      const { data } = await host.page.send('Page.captureScreenshot', { format: 'png' });
      writeFileSync(join(SCREENS, `host-${w}x${h}-tablet-lan-paired.png`), Buffer.from(data, 'base64'));
    }
    assert.equal(tablet.proc.exitCode, null, 'the tablet still watches');
    await host.page.evaluate(`[...document.querySelectorAll('[data-lan-device="Tablet"] button')].find((b) => b.textContent === 'Revocar').click()`);
    await host.page.waitFor(`!document.querySelector('[data-lan-device="Tablet"]')`);
    assert.deepEqual((await invoke('bridge_get_pairing_info')).paired_devices, []);
    await until(() => tablet.proc.exitCode !== null);
    assert.equal(tablet.proc.exitCode, 2);
    assert.match(tablet.stderr(), /the bridge closed the connection: device-revoked/);
    assert.equal(watcher.proc.exitCode, null, 'the loopback watcher stays');
    const revoked = await runCli([...at, 'watch'], device, ns);
    assert.equal(revoked.code, 2);
    assert.match(revoked.stderr, /bad-token/);
  });
});
