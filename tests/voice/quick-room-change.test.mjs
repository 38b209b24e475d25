// A room change made while the microphone is still opening, end to end in Debian's Chromium: the
// talker clicks one room and the next at once, and is heard in the second one once it opens.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { rmSync } from 'node:fs';
import { dirname } from 'node:path';
import { buildUi, serveStatic, signIn } from '../lib/ui-env.mjs';
import { launchWithMicFile, measureReceived, PC_PROBE, restartableService, SLOW_MIC, speechLikeWav } from './voice-env.mjs';

const LOUD_DB = -45;

describe('a quick room change while the microphone opens', () => {
  let svc;
  let web;
  let uiDir;
  let wavFile;
  let browser;

  async function api(token, path, method = 'GET', body) {
    const res = await fetch(`${svc.origin}${path}`, {
      method,
      headers: { Authorization: `Bearer ${token}`, ...(body ? { 'content-type': 'application/json' } : {}) },
      body: body ? JSON.stringify(body) : undefined,
    });
    assert.ok(res.ok, `${method} ${path}: ${res.status}`);
    return res.status === 204 ? null : res.json();
  }

  async function newUser(name, initScripts) {
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    const page = await context.newPage();
    for (const script of initScripts) await page.addInitScript(script);
    await page.goto(`${web.origin}/`);
    await signIn(page, name);
    const token = await page.evaluate(() => localStorage.getItem('zefra-auth-token-web'));
    return { page, token };
  }

  async function showRooms(page, channel) {
    await page.reload();
    await page.locator(`[data-channel-id="${channel.id}"]`).click();
    await page.mouse.move(640, 790);
    await page.locator('[data-dock="voice-rooms"]').waitFor();
    if ((await page.locator('[data-module-id="voice-rooms"]').count()) === 0) await page.locator('[data-dock="voice-rooms"]').click();
  }

  const inRoom = (page, name) => page.locator('[data-voice-room]', { hasText: name }).waitFor({ timeout: 20000 });

  before(async () => {
    svc = await restartableService();
    uiDir = buildUi(svc.origin);
    web = await serveStatic(uiDir);
    wavFile = speechLikeWav();
    browser = await launchWithMicFile(wavFile);
  });

  after(async () => {
    await browser?.close();
    await web?.close();
    await svc?.stop();
    if (uiDir) rmSync(uiDir, { recursive: true, force: true });
    if (wavFile) rmSync(dirname(wavFile), { recursive: true, force: true });
  });

  test('the listener in the second room hears the talker', async () => {
    const talker = await newUser('alice', [SLOW_MIC]);
    const listener = await newUser('bob', [PC_PROBE]);
    const channel = await api(talker.token, '/api/channels', 'POST', { name: 'Escuadra Cambio' });
    for (const name of ['Alfa', 'Bravo']) await api(talker.token, `/api/channels/${channel.id}/rooms`, 'POST', { name, parentId: null });
    await api(listener.token, '/api/channels/join', 'POST', { invite_code: channel.invite_code });

    await showRooms(listener.page, channel);
    await listener.page.locator('[data-room-name="Bravo"]').click();
    await listener.page.locator('[data-voice-status="connected"]').waitFor({ timeout: 20000 });
    await listener.page.locator('[data-voice-mic]').click(); // only the talker speaks

    await showRooms(talker.page, channel);
    await talker.page.locator('[data-room-name="Alfa"]').click();
    await inRoom(talker.page, 'Alfa');
    await talker.page.waitForFunction(() => window.__mic.asked >= 1);
    await talker.page.locator('[data-room-name="Bravo"]').click();
    await inRoom(talker.page, 'Bravo');
    await talker.page.evaluate(() => window.__mic.open());
    await talker.page.locator('[data-voice-status="connected"]').waitFor({ timeout: 20000 });

    // Received audio starts a moment after the producer appears.
    let m;
    for (let i = 0; i < 8; i++) {
      m = await measureReceived(listener.page, 1500);
      if (m.peakDb > LOUD_DB) break;
    }
    assert.ok(m.tracks >= 1, `no received track ${JSON.stringify(m)}`);
    assert.ok(m.packets > 0, `no inbound packets ${JSON.stringify(m)}`);
    assert.ok(m.peakDb > LOUD_DB, `too quiet ${JSON.stringify(m)}`);
  });
});
