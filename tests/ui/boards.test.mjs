// Shared boards end to end against the development service. In Debian's Chromium, three members:
// two draw at once and both see both strokes, a late joiner's canvas equals theirs pixel for pixel,
// "Limpiar" clears everywhere, notes go both ways, a three-page PDF made here is uploaded and its
// pages followed, "⚓ Libre" stops following, a forged sync is ignored, deletion reaches everyone,
// and a picture shows. In the desktop host: the same PDF renders, a picture shows, and a stroke
// drawn there reaches a browser user.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { io } from 'socket.io-client';
import { HOST_SERVICE_PORT, hostServiceUnavailable, launchHost } from '../lib/host.mjs';
import { serviceCall, signInHost } from '../lib/host-session.mjs';
import { solidPng, textPdf } from '../lib/sample-files.mjs';
import { selectChannel } from '../lib/ui-env.mjs';
import { until } from '../lib/wait.mjs';
import { startVoiceEnv, voiceRig } from '../voice/voice-env.mjs';

/** Page code: a hash of the board's pixels, and how many differ from the empty board's colour. */
const CANVAS_STATE = (sel) => {
  const c = document.querySelector(sel);
  const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
  let hash = 2166136261;
  let inked = 0;
  const [r0, g0, b0] = [data[0], data[1], data[2]];
  for (let i = 0; i < data.length; i += 4) {
    hash = Math.imul(hash ^ (data[i] | (data[i + 1] << 8) | (data[i + 2] << 16)), 16777619);
    if (data[i] !== r0 || data[i + 1] !== g0 || data[i + 2] !== b0) inked++;
  }
  return { hash: hash >>> 0, inked };
};

describe('shared boards', () => {
  let env;
  let rig;
  let channel;
  let hostSkip;
  let host;
  const users = {};
  const pdf = textPdf(['Página uno', 'Página dos', 'Página tres']);

  const win = (page, type) => page.locator(`[data-module-id="${type}:${channel.id}"]`);
  const canvasOf = (type) => `[data-module-id="${type}:${channel.id}"] canvas.board-canvas`;
  const board = (page) => page.evaluate(CANVAS_STATE, canvasOf('whiteboard-channel'));

  async function openWindow(page, dock, type) {
    await page.mouse.move(640, 790); // the dock shows near the bottom of the window
    await page.locator(`[data-dock="${dock}"]`).waitFor();
    if ((await win(page, type).count()) === 0) await page.locator(`[data-dock="${dock}"]`).click();
    await win(page, type).waitFor();
  }

  async function closeWindow(page, dock, type) {
    await page.mouse.move(640, 790);
    await page.locator(`[data-dock="${dock}"]`).click();
    await win(page, type).waitFor({ state: 'detached' });
  }

  /** A stroke across the board from one fraction of it to another. */
  async function stroke(page, [fx0, fy0], [fx1, fy1]) {
    const box = await page.locator(canvasOf('whiteboard-channel')).boundingBox();
    const at = (fx, fy) => [box.x + fx * box.width, box.y + fy * box.height];
    await page.mouse.move(...at(fx0, fy0));
    await page.mouse.down();
    await page.mouse.move(...at(fx1, fy1), { steps: 12 });
    await page.mouse.up();
  }

  const pageLine = (page) => win(page, 'document-viewer').locator('.doc-page').innerText();

  async function upload(page, name, mimeType, buffer) {
    await win(page, 'document-viewer').locator('input[type="file"]').setInputFiles({ name, mimeType, buffer });
  }

  before(async () => {
    hostSkip = await hostServiceUnavailable();
    env = await startVoiceEnv(hostSkip ? {} : { port: HOST_SERVICE_PORT });
    rig = voiceRig(env);
    for (const name of ['alice', 'bob', 'carol']) users[name] = await rig.newUser(name);
    for (const name of ['alice', 'bob', 'carol']) users[name].id = (await rig.api(users[name].token, '/api/auth/me')).id;
    channel = await rig.api(users.alice.token, '/api/channels', 'POST', { name: 'Sala de mapas' });
    for (const name of ['bob', 'carol']) await rig.api(users[name].token, '/api/channels/join', 'POST', { invite_code: channel.invite_code });
    await selectChannel(['alice', 'bob', 'carol'].map((n) => users[n].page), channel.id);
  });

  after(async () => {
    await host?.stop();
    await env?.close();
  });

  test('two members draw at once and see both strokes; a late joiner sees the same pixels; Limpiar clears everywhere', async () => {
    const alice = users.alice.page;
    const bob = users.bob.page;
    for (const page of [alice, bob]) {
      await openWindow(page, 'whiteboard', 'whiteboard-channel');
      await win(page, 'whiteboard-channel').getByText('● Canal').waitFor();
    }
    const empty = await board(alice);
    await Promise.all([stroke(alice, [0.1, 0.2], [0.6, 0.3]), stroke(bob, [0.2, 0.7], [0.8, 0.5])]);
    await until(async () => {
      const [a, b] = [await board(alice), await board(bob)];
      return a.hash === b.hash && a.inked > empty.inked ? a : null;
    }, 10000);
    const both = await board(alice);

    // Carol opens the board later: the history replays to the same pixels.
    const carol = users.carol.page;
    await openWindow(carol, 'whiteboard', 'whiteboard-channel');
    await until(async () => (await board(carol)).hash === both.hash, 10000);

    await win(alice, 'whiteboard-channel').getByRole('button', { name: 'Limpiar' }).click();
    for (const page of [alice, bob, carol]) await until(async () => (await board(page)).inked === 0, 10000);
    for (const page of [alice, bob, carol]) await closeWindow(page, 'whiteboard', 'whiteboard-channel');
  });

  test('channel notes go both ways', async () => {
    const alice = users.alice.page;
    const bob = users.bob.page;
    for (const page of [alice, bob]) await openWindow(page, 'notes', 'notes-channel');
    await win(alice, 'notes-channel').locator('textarea').fill('Ruta: Crusader → Hurston');
    await until(async () => (await win(bob, 'notes-channel').locator('textarea').inputValue()) === 'Ruta: Crusader → Hurston', 10000);
    await win(bob, 'notes-channel').locator('textarea').fill('Ruta: Crusader → Hurston\nLlevar medpens');
    await until(async () => (await win(alice, 'notes-channel').locator('textarea').inputValue()).endsWith('Llevar medpens'), 10000);
    assert.match(await win(alice, 'notes-channel').innerText(), /39 caracteres/);
    for (const page of [alice, bob]) await closeWindow(page, 'notes', 'notes-channel');
  });

  test('a PDF uploaded by one member is followed page by page; Libre stops following; a forged sync is ignored; deletion and a picture reach everyone', async () => {
    const alice = users.alice.page;
    const bob = users.bob.page;
    for (const page of [alice, bob]) await openWindow(page, 'document-viewer', 'document-viewer');
    await upload(alice, 'briefing.pdf', 'application/pdf', pdf);
    for (const page of [alice, bob]) await until(async () => (await pageLine(page)) === '1 / 3', 15000);
    // Drawn: the canvas is shown with something on it.
    const drawn = (page) => win(page, 'document-viewer').locator('canvas.doc-canvas').evaluate((c) => !c.hidden && c.width > 0 && c.height > 0);
    assert.ok(await drawn(bob));

    await win(alice, 'document-viewer').getByRole('button', { name: 'Página siguiente' }).click();
    await until(async () => (await pageLine(bob)) === '2 / 3', 10000);

    // Carol claims to be alice and sends bob to page 3: the service stamps the sender, bob stays.
    const socket = io(env.svc.origin, { auth: { token: users.carol.token }, transports: ['websocket'] });
    try {
      await new Promise((resolve, reject) => socket.once('connect', resolve).once('connect_error', reject));
      const documentId = await win(bob, 'document-viewer').getByLabel('Documento', { exact: true }).inputValue();
      socket.emit('document:join', { channelId: channel.id });
      await new Promise((r) => socket.once('document:state', r));
      socket.emit('document:sync', { channelId: channel.id, documentId, page: 3, userId: users.alice.id });
      await new Promise((r) => setTimeout(r, 1500));
      assert.equal(await pageLine(bob), '2 / 3');
    } finally {
      socket.close();
    }

    await win(bob, 'document-viewer').getByRole('button', { name: '⚓ Siguiendo' }).click();
    await win(bob, 'document-viewer').getByRole('button', { name: '⚓ Libre' }).waitFor();
    await win(alice, 'document-viewer').getByRole('button', { name: 'Página siguiente' }).click();
    await until(async () => (await pageLine(alice)) === '3 / 3', 10000);
    await new Promise((r) => setTimeout(r, 1500));
    assert.equal(await pageLine(bob), '2 / 3', 'a free viewer stays on its page');

    await win(alice, 'document-viewer').getByRole('button', { name: 'Eliminar documento' }).click();
    await alice.locator('[role="alertdialog"]').getByRole('button', { name: 'Eliminar' }).click();
    for (const page of [alice, bob]) {
      await until(async () => (await win(page, 'document-viewer').getByLabel('Documento', { exact: true }).locator('option').allInnerTexts()).every((t) => t !== 'briefing.pdf'), 10000);
    }

    await upload(alice, 'mapa.png', 'image/png', solidPng(64, 32, [220, 40, 40]));
    const picture = win(bob, 'document-viewer').locator('img.doc-image');
    await picture.waitFor({ timeout: 15000 });
    await until(() => picture.evaluate((i) => i.complete && i.naturalWidth === 64 && i.src.startsWith('blob:')), 10000);
  });

  test('inside the desktop host: the PDF renders, a picture shows, and a stroke drawn there reaches a browser user', async (t) => {
    if (hostSkip) return t.skip(hostSkip);
    host = await launchHost({ binary: 'src/host/zefra', env: { QTWEBENGINE_CHROMIUM_FLAGS: '--disable-gpu' } });
    const hp = host.page;
    const token = await signInHost(host, 'hana');
    await serviceCall(env.svc.origin, token, '/api/channels/join', 'POST', { invite_code: channel.invite_code });
    await hp.evaluate(`window.__beforeReload = true; location.reload(); true`);
    await hp.waitFor(`!window.__beforeReload && !!document.querySelector('[data-channel-id="${channel.id}"]')`, 15000);
    await hp.evaluate(`document.querySelector('[data-channel-id="${channel.id}"]').click(), true`);
    await hp.waitFor(`!!document.querySelector('[data-dock="document-viewer"]')`, 10000);

    // The picture uploaded before is the current document; the PDF comes from alice now.
    await hp.evaluate(`document.querySelector('[data-dock="document-viewer"]').click(), true`);
    const viewer = `[data-module-id="document-viewer:${channel.id}"]`;
    await hp.waitFor(`(() => { const i = document.querySelector('${viewer} img.doc-image'); return !!i && i.complete && i.naturalWidth === 64; })()`, 15000);
    await upload(users.alice.page, 'briefing.pdf', 'application/pdf', pdf);
    await hp.waitFor(`document.querySelector('${viewer} .doc-page')?.textContent === '1 / 3'`, 15000);
    // Not blank: the page's text left dark pixels on the white page.
    await hp.waitFor(`(() => {
      const c = document.querySelector('${viewer} canvas.doc-canvas');
      if (!c || c.hidden || !c.width) return false;
      const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      let dark = 0;
      for (let i = 0; i < d.length; i += 4) if (d[i] < 100 && d[i + 1] < 100 && d[i + 2] < 100) dark++;
      return dark > 50;
    })()`, 15000);
    await hp.evaluate(`document.querySelector('[data-dock="document-viewer"]').click(), true`);

    // A stroke in the host's channel board reaches bob's open board.
    const bob = users.bob.page;
    await openWindow(bob, 'whiteboard', 'whiteboard-channel');
    const before = await board(bob);
    await hp.evaluate(`document.querySelector('[data-dock="whiteboard"]').click(), true`);
    const canvas = canvasOf('whiteboard-channel');
    await hp.waitFor(`!!document.querySelector('${canvas}')`, 10000);
    const box = await hp.evaluate(`(() => { const r = document.querySelector('${canvas}').getBoundingClientRect(); return [r.left, r.top, r.width, r.height]; })()`);
    const point = (fx, fy) => ({ x: box[0] + fx * box[2], y: box[1] + fy * box[3] });
    const mouse = (type, { x, y }, buttons) => hp.send('Input.dispatchMouseEvent', { type, x, y, button: 'left', buttons, clickCount: 1 });
    await mouse('mouseMoved', point(0.3, 0.3), 0);
    await mouse('mousePressed', point(0.3, 0.3), 1);
    for (let i = 1; i <= 10; i++) await mouse('mouseMoved', point(0.3 + i * 0.04, 0.3 + i * 0.03), 1);
    await mouse('mouseReleased', point(0.7, 0.6), 0);
    await until(async () => (await board(bob)).inked > before.inked, 10000);
  });
});
