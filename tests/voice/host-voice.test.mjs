// The interface inside the real desktop host (Qt WebEngine, Chromium 102) joins a room and its
// microphone reaches a user in Debian's Chromium through the development service's SFU.
// The host must carry the current interface: build ui/dist against http://127.0.0.1:8787 and the
// host with scripts/build-host.sh (or point ZEFRA_BUILD at a build that packs such an interface).
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { rmSync } from 'node:fs';
import { dirname } from 'node:path';
import { HOST_SERVICE_PORT, hostServiceUnavailable, launchHost } from '../lib/host.mjs';
import { buildUi, serveStatic, signIn } from '../lib/ui-env.mjs';
import { launchWithMicFile, measureReceived, PC_PROBE, restartableService, speechLikeWav } from './voice-env.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

let svc;
let host;
let web;
let uiDir;
let browser;
let wavFile;
let skip = null;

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
  await hp.waitFor(`!!Array.from(document.querySelectorAll('button')).find((b) => b.textContent.includes('Continuar con Google'))`);
  await hp.evaluate(`Array.from(document.querySelectorAll('button')).find((b) => b.textContent.includes('Continuar con Google')).click()`);
  const popup = await host.pageFor((p) => p.url.includes('/api/auth/google/start?session_id='));
  await popup.waitFor(`!!document.querySelector('input[name=username]')`);
  await popup.evaluate(`(() => { document.querySelector('input[name=username]').value = 'hostvoice'; document.querySelector('form').submit(); return true; })()`);
  popup.close();
  await hp.waitFor(`!!document.querySelector('[title="Crear canal"]')`, 15000);
  const hostToken = await hp.evaluate(`window.__ZEFRA_HOST__.invoke('auth_token_get')`);

  const call = async (token, path, method = 'GET', body) => {
    const res = await fetch(`${svc.origin}${path}`, {
      method,
      headers: { Authorization: `Bearer ${token}`, ...(body ? { 'content-type': 'application/json' } : {}) },
      body: body ? JSON.stringify(body) : undefined,
    });
    assert.ok(res.ok, `${method} ${path}: ${res.status}`);
    return res.json();
  };
  const channel = await call(hostToken, '/api/channels', 'POST', { name: 'Host Voz' });
  await call(hostToken, `/api/channels/${channel.id}/rooms`, 'POST', { name: 'Puente', parentId: null });

  // The browser user joins first and stays silent.
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  await page.addInitScript(PC_PROBE);
  await page.goto(`${web.origin}/`);
  await signIn(page, 'escucha');
  const token = await page.evaluate(() => localStorage.getItem('zefra-auth-token-web'));
  await call(token, '/api/channels/join', 'POST', { invite_code: channel.invite_code });
  await page.reload();
  await page.locator(`[data-channel-id="${channel.id}"]`).click();
  await page.mouse.move(640, 790);
  await page.locator('[data-dock="voice-rooms"]').waitFor();
  if ((await page.locator('[data-module-id="voice-rooms"]').count()) === 0) await page.locator('[data-dock="voice-rooms"]').click();
  await page.locator('[data-room-name="Puente"]').click();
  await page.locator('[data-voice-status="connected"]').waitFor({ timeout: 20000 });
  await page.locator('[data-voice-mic]').click();

  // The host enters the same room.
  await hp.evaluate(`location.reload()`);
  await sleep(500);
  await hp.waitFor(`!!document.querySelector('[data-channel-id="${channel.id}"]')`, 15000);
  await hp.evaluate(click(`[data-channel-id="${channel.id}"]`));
  await hp.waitFor(`!!document.querySelector('[data-dock="voice-rooms"]')`, 10000);
  if (!(await hp.evaluate(`!!document.querySelector('[data-module-id="voice-rooms"]')`))) await hp.evaluate(click('[data-dock="voice-rooms"]'));
  await hp.waitFor(`!!document.querySelector('[data-room-name="Puente"]')`, 10000);
  await hp.evaluate(click('[data-room-name="Puente"]'));
  await hp.waitFor(`!!document.querySelector('[data-voice-status="connected"]')`, 20000);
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
});
