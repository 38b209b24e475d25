// Voice end to end in Debian's Chromium against the real development service and its SFU: fake
// microphones play a speech-like file, and each page's received WebRTC audio is measured.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { rmSync } from 'node:fs';
import { dirname } from 'node:path';
import { buildUi, serveStatic, signIn } from '../lib/ui-env.mjs';
import { launchWithMicFile, measureMixed, measureReceived, MIXER_PROBE, PC_PROBE, restartableService, speechLikeWav } from './voice-env.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
// Silence decoded from a closed gate is digital zero or close to it; speech through the gate is far above.
const SILENT_DB = -60;
const LOUD_DB = -45;

describe('voice through the SFU', () => {
  let svc;
  let web;
  let uiDir;
  let wavFile;
  let browser;
  let channel;
  const pages = {};
  const consoleLines = [];

  async function api(token, path, method = 'GET', body) {
    const res = await fetch(`${svc.origin}${path}`, {
      method,
      headers: { Authorization: `Bearer ${token}`, ...(body ? { 'content-type': 'application/json' } : {}) },
      body: body ? JSON.stringify(body) : undefined,
    });
    assert.ok(res.ok, `${method} ${path}: ${res.status}`);
    return res.status === 204 ? null : res.json();
  }

  async function newUser(name) {
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    const page = await context.newPage();
    await page.addInitScript(PC_PROBE);
    await page.addInitScript(MIXER_PROBE);
    page.on('console', (m) => consoleLines.push(`${name}: ${m.text()}`));
    await page.goto(`${web.origin}/`);
    await signIn(page, name);
    const token = await page.evaluate(() => localStorage.getItem('zefra-auth-token-web'));
    pages[name] = page;
    return { page, token };
  }

  async function enterRoom(page, roomName) {
    await page.reload();
    await page.locator(`[data-channel-id="${channel.id}"]`).click();
    await page.mouse.move(640, 790);
    await page.locator('[data-dock="voice-rooms"]').waitFor();
    if ((await page.locator('[data-module-id="voice-rooms"]').count()) === 0) await page.locator('[data-dock="voice-rooms"]').click();
    await page.locator(`[data-room-name="${roomName}"]`).click();
    await page.locator('[data-voice-panel]').waitFor();
    await page.locator('[data-voice-status="connected"]').waitFor({ timeout: 20000 });
  }

  async function expectLoud(page, label) {
    // Received audio starts a moment after the transports connect.
    let m;
    for (let i = 0; i < 8; i++) {
      m = await measureReceived(page, 1500);
      if (m.peakDb > LOUD_DB) break;
    }
    assert.ok(m.tracks >= 1, `${label}: no received track`);
    assert.ok(m.packets > 0, `${label}: no inbound packets ${JSON.stringify(m)}`);
    assert.ok(m.peakDb > LOUD_DB, `${label}: too quiet ${JSON.stringify(m)}`);
    return m;
  }

  async function expectSilent(page, label) {
    await sleep(800); // the gate's release ramp and the jitter buffer drain
    const m = await measureReceived(page, 2000);
    assert.ok(m.tracks >= 1, `${label}: no received track`);
    // Packets keep coming (no DTX), but they carry silence.
    assert.ok(m.packets > 0, `${label}: no inbound packets ${JSON.stringify(m)}`);
    assert.ok(m.peakDb < SILENT_DB, `${label}: not silent ${JSON.stringify(m)}`);
    return m;
  }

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

  test('two users in one room hear each other, and see each other speaking', async () => {
    const alice = await newUser('alice');
    const bob = await newUser('bob');
    channel = await api(alice.token, '/api/channels', 'POST', { name: 'Escuadra Voz' });
    await api(alice.token, `/api/channels/${channel.id}/rooms`, 'POST', { name: 'Carrack', parentId: null });
    await api(bob.token, '/api/channels/join', 'POST', { invite_code: channel.invite_code });
    await enterRoom(alice.page, 'Carrack');
    await enterRoom(bob.page, 'Carrack');

    await expectLoud(bob.page, 'bob hears alice');
    await expectLoud(alice.page, 'alice hears bob');
    // Both fake microphones play the same file, so each side's echo canceller removes the other's
    // copy from its own microphone while both play. One talks at a time for the indicators.
    for (const [talker, listener, name] of [[alice.page, bob.page, 'alice'], [bob.page, alice.page, 'bob']]) {
      await listener.locator('[data-voice-mic]').click();
      // Speaking goes out on changes only; one that began before the listener joined shows at the next.
      await talker.locator('[data-voice-mic]').click();
      await talker.locator('[data-local-speaking="false"]').waitFor();
      await talker.locator('[data-voice-mic]').click();
      await talker.locator('[data-local-speaking="true"]').waitFor({ timeout: 10000 });
      await listener.locator(`[data-room-name="Carrack"] .chip.speaking[data-chip="${name}"]`).waitFor({ timeout: 10000 });
      await listener.locator('[data-voice-mic]').click();
    }
  });

  test('a per-user volume of 0 silences that talker in the mix, and is kept', async () => {
    const bob = pages.bob;
    const setVolume = async (position) => {
      await bob.locator('[data-room-name="Carrack"] .chip[data-chip="alice"]').click({ button: 'right' });
      const slider = bob.locator('.volume-popover input[type=range]');
      await slider.evaluate((el, v) => {
        Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(el, String(v));
        el.dispatchEvent(new Event('input', { bubbles: true }));
      }, position);
      await bob.mouse.click(5, 5); // a press outside closes the card
    };
    const mixed = async (check, label) => {
      let m;
      for (let i = 0; i < 8; i++) {
        m = await measureMixed(bob, 1200);
        if (check(m.peakDb)) break;
      }
      assert.ok(check(m.peakDb), `${label}: ${JSON.stringify(m)}`);
    };
    await mixed((db) => db > LOUD_DB, 'alice in bob’s mix');
    await setVolume(0);
    await mixed((db) => db < SILENT_DB, 'alice at volume 0');
    const aliceId = await pages.alice.evaluate(() => JSON.parse(localStorage.getItem('zefra-auth')).state.user.id);
    const saved = await bob.evaluate(() => JSON.parse(localStorage.getItem('zefra-user-volumes')));
    assert.equal(saved.state.volumes[aliceId], 0);
    await setVolume(100);
    await mixed((db) => db > LOUD_DB, 'alice back at 100 %');
  });

  test('nothing reaches the listener while the talker’s gate is closed', async () => {
    const alice = pages.alice;
    const bob = pages.bob;
    // bob stops talking so that what bob receives comes from alice only
    await bob.locator('[data-voice-mic]').click();
    await expectSilent(alice, 'bob hard-muted');
    await expectLoud(bob, 'alice open microphone');

    await alice.locator('[data-voice-mode]').click(); // push-to-talk, not held
    assert.equal(await alice.locator('[data-voice-mode]').getAttribute('title'), 'Cambiar a micrófono siempre activo');
    await expectSilent(bob, 'push-to-talk not held');
    await bob.locator('[data-room-name="Carrack"] .chip.speaking[data-chip="alice"]').waitFor({ state: 'detached', timeout: 5000 });
    await alice.locator('[data-voice-mode]').click();
    await expectLoud(bob, 'back to open microphone');

    await alice.locator('[data-voice-mic]').click();
    await expectSilent(bob, 'hard mute');
    await alice.locator('[data-voice-mic]').click();
    await expectLoud(bob, 'unmuted');

    await alice.locator('[data-voice-deafen]').click();
    await expectSilent(bob, 'deafened');
    await alice.locator('[data-voice-deafen]').click();
    await expectLoud(bob, 'undeafened');
    await bob.locator('[data-voice-mic]').click();
  });

  test('a late joiner consumes the producers already in the room', async () => {
    const carol = await newUser('carol');
    await api(carol.token, '/api/channels/join', 'POST', { invite_code: channel.invite_code });
    await enterRoom(carol.page, 'Carrack');
    const m = await expectLoud(carol.page, 'carol hears the room');
    assert.ok(m.tracks >= 2, `carol consumes both talkers: ${JSON.stringify(m)}`);
    await carol.page.context().close();
    delete pages.carol;
  });

  test('after the service restarts, both users are back in the room and audio flows again', async () => {
    await svc.kill();
    // The loss shows across the window within the realtime time-out, and goes when it is back.
    await pages.bob.locator('.connection-notice').waitFor({ timeout: 25000 });
    await pages.bob.locator('[data-voice-panel]').waitFor({ state: 'detached', timeout: 15000 }).catch(() => {});
    await svc.start();
    await pages.bob.locator('.connection-notice').waitFor({ state: 'detached', timeout: 30000 });
    for (const page of [pages.alice, pages.bob]) {
      await page.locator('[data-voice-status="connected"]').waitFor({ timeout: 30000 });
      assert.equal(await page.locator('[data-voice-room]').innerText(), 'Carrack');
    }
    await expectLoud(pages.bob, 'bob hears alice after the restart');
    await expectLoud(pages.alice, 'alice hears bob after the restart');
  });
});
