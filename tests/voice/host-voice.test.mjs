// The interface inside the real desktop host (Qt WebEngine, Chromium 102) joins a room and its
// microphone reaches a user in Debian's Chromium through the development service's SFU.
// The host must carry the current interface: build ui/dist against http://127.0.0.1:8787 and the
// host with scripts/build-host.sh (or point ZEFRA_BUILD at a build that packs such an interface).
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { rmSync } from 'node:fs';
import { dirname } from 'node:path';
import { execFileSync, spawn } from 'node:child_process';
import { findWindows, HOST_SERVICE_PORT, hostServiceUnavailable, launchHost } from '../lib/host.mjs';
import { browserJoinRoom, hostJoinRoom, serviceCall, signInHost } from '../lib/host-session.mjs';
import { buildUi, serveStatic, signIn } from '../lib/ui-env.mjs';
import { launchWithMicFile, LOUD_DB, measureMixed, measureReceived, MIXER_PROBE, PC_PROBE, restartableService, SILENT_DB, SOUND_PROBE, speechLikeWav } from './voice-env.mjs';
import { sleep, until } from '../lib/wait.mjs';

let svc;
let host;
let web;
let uiDir;
let browser;
let wavFile;
let skip = null;
let listener = null;
let game = null;

before(async () => {
  skip = await hostServiceUnavailable();
  if (skip) return;
  svc = await restartableService({ port: HOST_SERVICE_PORT });
  uiDir = buildUi(svc.origin);
  web = await serveStatic(uiDir);
  wavFile = speechLikeWav();
  browser = await launchWithMicFile(wavFile);
});

after(async () => {
  game?.kill();
  await host?.stop();
  await browser?.close();
  await web?.close();
  await svc?.stop();
  if (uiDir) rmSync(uiDir, { recursive: true, force: true });
  if (wavFile) rmSync(dirname(wavFile), { recursive: true, force: true });
});

const click = (sel) => `(() => { const e = document.querySelector(${JSON.stringify(sel)}); if (!e) return false; e.click(); return true; })()`;

test('the host joins a room and a browser user hears it', async (t) => {
  if (skip) return t.skip(skip);
  host = await launchHost({
    binary: 'src/host/zefra',
    env: { QTWEBENGINE_CHROMIUM_FLAGS: `--disable-gpu --use-fake-device-for-media-stream --use-file-for-fake-audio-capture=${wavFile}` },
  });
  const hp = host.page;
  const hostToken = await signInHost(host, 'hostvoice');
  const channel = await serviceCall(svc.origin, hostToken, '/api/channels', 'POST', { name: 'Host Voz' });
  await serviceCall(svc.origin, hostToken, `/api/channels/${channel.id}/rooms`, 'POST', { name: 'Puente', parentId: null });

  // The browser user joins first and stays silent.
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  await page.addInitScript(PC_PROBE);
  await page.addInitScript(SOUND_PROBE);
  await page.goto(`${web.origin}/`);
  await signIn(page, 'escucha');
  await browserJoinRoom(page, svc.origin, channel, 'Puente');
  await page.locator('[data-voice-mic]').click();

  // The host enters the same room, keeping its playback limiter within reach.
  await hp.send('Page.addScriptToEvaluateOnNewDocument', { source: `(${MIXER_PROBE})()` });
  const consoleLines = [];
  hp.onEvent((m) => {
    if (m.method === 'Runtime.consoleAPICalled') consoleLines.push(m.params.args.map((a) => a.value ?? a.description ?? '').join(' '));
  });
  await hp.send('Runtime.enable');
  await hostJoinRoom(hp, channel.id, 'Puente');
  // The default capture path runs in the host's engine too, without falling back.
  await until(() => consoleLines.some((l) => l.includes('[FramePipeline] capture in 10 ms frames')), 10000).catch(() => {});
  assert.ok(consoleLines.some((l) => l.includes('[FramePipeline] capture in 10 ms frames')), `capture log: ${consoleLines.filter((l) => /Pipeline/.test(l)).join(' | ')}`);
  assert.equal(await hp.evaluate(`navigator.userAgent.match(/Chrome\\/(\\d+)/)[1]`), '102');

  let m;
  for (let i = 0; i < 8; i++) {
    m = await measureReceived(page, 1500);
    if (m.peakDb > -45) break;
  }
  assert.ok(m.tracks >= 1 && m.packets > 0, `no audio from the host: ${JSON.stringify(m)}`);
  assert.ok(m.peakDb > -45, `the host's audio is silent: ${JSON.stringify(m)}`);
  // The host's speaking reaches the browser user as well.
  await page.locator('[data-room-name="Puente"] .chip.speaking[data-chip="hostvoice"]').waitFor({ timeout: 10000 });
  listener = page;
  // The host's own engine measures the round trip for the voice panel's tooltip.
  const title = await hp.waitFor(`(() => { const t = document.querySelector('[data-voice-status][data-voice-rtt]')?.title ?? ''; return /^Ida y vuelta: \\d+ ms/.test(t) && t; })()`, 15000);
  assert.match(title, /^Ida y vuelta: \d+ ms · Enlace: excelente$/);
});

const xdotool = (...args) => execFileSync('xdotool', args).toString().trim();

/** The loudest the listener hears over a few tries, stopping early once `done` holds. */
async function heard(done) {
  let m;
  for (let i = 0; i < 8; i++) {
    m = await measureReceived(listener, 1200);
    if (done(m.peakDb)) break;
  }
  return m;
}

const qslCount = () => listener.evaluate(() => window.__sounds.filter((s) => s.channels === 2).length);

test('push-to-talk held by a key pressed in another program, and let go when the host gets the focus back', async (t) => {
  if (skip) return t.skip(skip);
  if (!listener) return t.skip('the host is not in the room');
  const hp = host.page;
  const byText = (sel, text) => `Array.from(document.querySelectorAll(${JSON.stringify(sel)})).find((e) => e.textContent.trim() === ${JSON.stringify(text)})`;
  // The room hears a QSL when push-to-talk is let go; push-to-talk mode.
  await hp.evaluate(click('button[title="Ajustes generales"]'));
  await hp.waitFor(`!!${byText('.settings nav button', 'Sonidos')}`);
  await hp.evaluate(`${byText('.settings nav button', 'Sonidos')}.click()`);
  await hp.waitFor(`!!document.querySelector('[data-sound-card="qsl"] input[role="switch"]')`);
  await hp.evaluate(click('[data-sound-card="qsl"] input[role="switch"]'));
  await hp.evaluate(`${byText('button', 'Volver')}.click()`);
  await hp.waitFor(`!!document.querySelector('[data-voice-mode]')`);
  await hp.evaluate(click('[data-voice-mode]'));
  await hp.waitFor(`!!document.querySelector('[data-ptt-hint="bound"]')`);

  // Another program (xev stands in for the game) takes the focus.
  const title = `Zefra DoZA - ${await hp.evaluate('__ZEFRA_HOST__.app.getVersion()')}`;
  const hostId = (await until(() => findWindows(title)[0])).id;
  game = spawn('xev', ['-name', 'zefra ptt game', '-geometry', '200x200+700+500'], { stdio: 'ignore' });
  const gameId = (await until(() => findWindows('zefra ptt game')[0])).id;
  xdotool('windowraise', gameId);
  xdotool('windowfocus', '--sync', gameId);
  await hp.waitFor('!document.hasFocus()');
  let m = await heard((db) => db < SILENT_DB);
  assert.ok(m.peakDb < SILENT_DB, `push-to-talk not held: ${JSON.stringify(m)}`);

  // The push-to-talk key (Backquote) through the host's global hook.
  xdotool('keydown', 'grave');
  try {
    m = await heard((db) => db > LOUD_DB);
    assert.ok(m.peakDb > LOUD_DB, `push-to-talk held in the game: ${JSON.stringify(m)}`);
  } finally {
    xdotool('keyup', 'grave');
  }
  await until(async () => (await qslCount()) === 1);
  m = await heard((db) => db < SILENT_DB);
  assert.ok(m.peakDb < SILENT_DB, `released: ${JSON.stringify(m)}`);

  // Held in the game, then the host gets the focus back: let go, with no QSL.
  await sleep(700); // past the QSL spacing, so a second QSL would be sent
  xdotool('keydown', 'grave');
  try {
    m = await heard((db) => db > LOUD_DB);
    assert.ok(m.peakDb > LOUD_DB, `held again: ${JSON.stringify(m)}`);
    xdotool('windowfocus', '--sync', hostId);
    await hp.waitFor('document.hasFocus()');
    await hp.waitFor(`!document.querySelector('[data-ptt-hint] kbd.held')`);
    m = await heard((db) => db < SILENT_DB);
    assert.ok(m.peakDb < SILENT_DB, `let go when the host got the focus: ${JSON.stringify(m)}`);
  } finally {
    xdotool('keyup', 'grave');
  }
  await sleep(1000);
  assert.equal(await qslCount(), 1, 'no QSL when the focus came back');
});

test('the status menu opens from a right-click on the own picture; away after the idle minutes, back on a key pressed in another program', async (t) => {
  if (skip) return t.skip(skip);
  if (!listener || !game) return t.skip('the host is not in the room');
  const hp = host.page;
  const title = `Zefra DoZA - ${await hp.evaluate('__ZEFRA_HOST__.app.getVersion()')}`;
  const win = await until(() => findWindows(title)[0]);
  const gameId = (await until(() => findWindows('zefra ptt game')[0])).id;
  xdotool('windowfocus', '--sync', win.id);
  await hp.waitFor('document.hasFocus()');

  // A real right press on the picture, at its place on the screen.
  const box = await hp.evaluate(`(() => { const r = document.querySelector('[data-own-picture]').getBoundingClientRect(); return { x: r.x + r.width / 2, y: r.y + r.height / 2 }; })()`);
  xdotool('mousemove', '--sync', String(Math.round(win.x + box.x)), String(Math.round(win.y + box.y)));
  xdotool('click', '3');
  await hp.waitFor(`!!document.querySelector('[data-status-menu]')`);
  await hp.evaluate(click('[data-status-menu] [data-status="dnd"]'));
  await hp.waitFor(`!!document.querySelector('[data-own-status="dnd"]')`);

  // Back to available, with away after one idle minute.
  xdotool('click', '3');
  await hp.waitFor(`!!document.querySelector('[data-status-menu]')`);
  for (let i = 0; i < 5 && !(await hp.evaluate(`document.querySelector('[data-afk-minutes]').textContent === '1 min'`)); i++)
    await hp.evaluate(click('[data-status-menu] button[title="Menos tiempo"]'));
  assert.equal(await hp.evaluate(`document.querySelector('[data-afk-minutes]').textContent`), '1 min');
  await hp.evaluate(click('[data-status-menu] [data-status="online"]'));
  await hp.waitFor(`!!document.querySelector('[data-own-status="online"]')`);

  // The game has the focus and the pointer; nobody touches anything.
  xdotool('windowfocus', '--sync', gameId);
  xdotool('mousemove', '--sync', '--window', gameId, '100', '100');
  await hp.waitFor(`!!document.querySelector('[data-own-status="afk"]')`, 100000);
  // A key pressed in the game reaches the host's hook and counts as activity.
  xdotool('key', '50');
  await hp.waitFor(`!!document.querySelector('[data-own-status="online"]')`, 20000);
});

test('a browser user is heard in the host, the mix played by its audio context on the default device', async (t) => {
  if (skip) return t.skip(skip);
  if (!listener) return t.skip('the host is not in the room');
  const hp = host.page;
  // The rig's probe takes Playwright's evaluate(fn, arg); the host's page takes an expression.
  const hostPage = { evaluate: (fn, arg) => hp.evaluate(`(${fn})(${JSON.stringify(arg)})`) };
  await listener.locator('[data-voice-mic]').click();
  let peakDb = null;
  for (let i = 0; i < 8 && !(peakDb > LOUD_DB); i++) {
    peakDb = (await measureMixed(hostPage, 1200)).peakDb;
  }
  assert.ok(peakDb > LOUD_DB, `the host's mix is silent: ${peakDb}`);
  // Chromium 102 cannot choose a context's device; on the default one no audio element sits after the mix.
  assert.equal(await hp.evaluate(`typeof AudioContext.prototype.setSinkId`), 'undefined');
  assert.equal(await hp.evaluate(`document.querySelectorAll('audio[data-zefra="output-mixer"]').length`), 0);
});
