// The soak's world: the service (restartable, with its inspector), the interface built against it,
// one Chromium with a speech-like fake microphone, the users' pages in a channel with three rooms,
// and what the users do (hop rooms, mute, chat, presence, dock windows) through the interface.
import { rmSync } from 'node:fs';
import { dirname } from 'node:path';
import { io } from 'socket.io-client';
import { buildUi, serveStatic } from '../../tests/lib/ui-env.mjs';
import { launchWithMicFile, restartableService, speechLikeWav, voiceRig } from '../../tests/voice/voice-env.mjs';
import { until } from '../../tests/lib/wait.mjs';
import { WS_PROBE } from './probes.mjs';

export const ROOMS = ['Carrack', 'Hammerhead', 'Polaris'];
const NAMES = ['alba', 'bruno', 'cata', 'dario', 'elena', 'fede', 'gala', 'hugo'];

/** A short-lived Socket.IO client of a user, for what the soak reads or sends beside the pages. */
export async function userSocket(origin, token, timeoutMs = 10000) {
  const socket = io(origin, { auth: { token }, transports: ['websocket'], reconnection: false, forceNew: true });
  const status = new Promise((r) => socket.once('channels:status', r));
  await new Promise((resolve, reject) => {
    const t = setTimeout(() => reject(new Error('socket did not connect')), timeoutMs);
    socket.once('connect', () => (clearTimeout(t), resolve()));
    socket.once('connect_error', (e) => (clearTimeout(t), reject(e)));
  });
  const ask = (event, payload) => socket.timeout(timeoutMs).emitWithAck(event, payload);
  return { socket, status, ask, close: () => socket.close() };
}

export async function startWorld({ users = 5, port, log = () => {} } = {}) {
  const world = { svc: null, web: null, browser: null, uiDir: null, wavFile: null, users: [], channel: null, rooms: {}, pageErrors: [], consoleErrors: [] };
  world.close = async () => {
    await world.browser?.close().catch(() => {});
    await world.web?.close();
    await world.svc?.stop();
    if (world.uiDir) rmSync(world.uiDir, { recursive: true, force: true });
    if (world.wavFile) rmSync(dirname(world.wavFile), { recursive: true, force: true });
  };
  try {
    world.svc = await restartableService({ port, nodeArgs: ['--inspect=127.0.0.1:0'] });
    log(`service on ${world.svc.origin}`);
    world.uiDir = buildUi(world.svc.origin);
    world.web = await serveStatic(world.uiDir);
    world.wavFile = speechLikeWav();
    world.browser = await launchWithMicFile(world.wavFile);
    const rig = voiceRig({ svc: world.svc, web: world.web, browser: world.browser });
    world.rig = rig;
    for (let i = 0; i < users; i++) {
      const name = NAMES[i] ?? `user${i}`;
      const { page, token } = await rig.newUser(name, [WS_PROBE]);
      const me = await rig.api(token, '/api/auth/me');
      const user = { name, id: me.id, page, token, cdp: await page.context().newCDPSession(page), room: null, status: 'online' };
      page.on('pageerror', (err) => world.pageErrors.push(`${name}: ${err.message}`));
      page.on('console', (m) => {
        if (m.type() === 'error') world.consoleErrors.push(`${name}: ${m.text()}`);
      });
      world.users.push(user);
    }
    const owner = world.users[0];
    world.channel = await rig.api(owner.token, '/api/channels', 'POST', { name: 'Escuadra Soak' });
    for (const room of ROOMS) {
      world.rooms[room] = await rig.api(owner.token, `/api/channels/${world.channel.id}/rooms`, 'POST', { name: room, parentId: null });
    }
    for (const u of world.users.slice(1)) await rig.api(u.token, '/api/channels/join', 'POST', { invite_code: world.channel.invite_code });
    log(`${users} users signed in; channel ${world.channel.id}`);
  } catch (err) {
    await world.close();
    throw err;
  }
  return world;
}

/** Shows the dock (it appears near the window's bottom edge). */
async function showDock(page) {
  await page.mouse.move(640, 790);
  await page.locator('.dock[data-visible="true"]').waitFor({ timeout: 5000 });
}

/** Selects the channel and makes sure the room list is open. */
export async function showChannel(world, user) {
  const { page } = user;
  await page.locator(`[data-channel-id="${world.channel.id}"]`).click();
  await showDock(page);
  await page.locator('[data-dock="voice-rooms"]').waitFor();
  if ((await page.locator('[data-module-id="voice-rooms"]').count()) === 0) await page.locator('[data-dock="voice-rooms"]').click();
  await page.locator('[data-module-id="voice-rooms"] [data-room-name]').first().waitFor();
}

/** Joins a room from the room list and waits until the voice panel shows it connected. */
export async function joinRoom(world, user, room) {
  const { page } = user;
  if ((await page.locator('[data-module-id="voice-rooms"]').count()) === 0) await showChannel(world, user);
  await page.locator(`[data-module-id="voice-rooms"] [data-room-name="${room}"]`).first().click();
  await page.locator('[data-voice-status="connected"]').waitFor({ timeout: 20000 });
  await until(async () => (await page.locator('[data-voice-room]').innerText().catch(() => '')) === room, 20000);
  user.room = room;
}

/** Mute, unmute, deafen, undeafen: the user ends as they began, with every control passed through. */
export async function toggleMuteDeafen(user) {
  const { page } = user;
  for (const control of ['[data-voice-mic]', '[data-voice-mic]', '[data-voice-deafen]', '[data-voice-deafen]']) {
    await page.locator(control).click();
  }
}

const chatWindow = (world, page) => page.locator(`[data-module-id="channel-chat:${world.channel.id}"]`);

/** Sends a channel chat message from the chat window; resolves once the input was accepted. */
export async function sendChat(world, user, text) {
  const { page } = user;
  const win = chatWindow(world, page);
  if ((await win.count()) === 0) {
    await showDock(page);
    await page.locator('[data-dock="channel-chat"]').click();
  }
  await win.locator('textarea').waitFor();
  await win.dispatchEvent('pointerdown', { button: 0 });
  await win.locator('textarea').fill(text);
  await win.getByRole('button', { name: 'Enviar' }).click();
  await page.waitForFunction((el) => el.value === '', await win.locator('textarea').elementHandle(), { timeout: 10000 });
  await win.locator('[data-chat-message] .chat-text', { hasText: text }).first().waitFor({ timeout: 10000 });
}

/** Sets the own status from the status menu. */
export async function setStatus(user, status) {
  const { page } = user;
  await page.locator('[data-own-picture]').first().click({ button: 'right' });
  await page.locator('[data-status-menu]').waitFor();
  await page.locator(`[data-status-menu] [data-status="${status}"]`).click();
  await page.locator(`[data-own-status="${status}"]`).first().waitFor({ timeout: 5000 });
  user.status = status;
}

/** The page's open windows and bars, to see a dock button's effect come and go. */
const layoutPrint = (page) => page.evaluate(() => JSON.stringify([
  [...document.querySelectorAll('[data-module-id]')].map((e) => e.dataset.moduleId).sort(),
  !!document.querySelector('[data-members-bar]'),
  [...document.querySelectorAll('[data-dock]')].map((b) => `${b.dataset.dock}:${b.className}`),
]));

/** Presses every enabled dock entry twice: its window (or bar) opens and closes again. */
export async function cycleDock(user) {
  const { page } = user;
  await showDock(page);
  const ids = await page.locator('[data-dock]:not([disabled])').evaluateAll((bs) => bs.map((b) => b.dataset.dock));
  for (const id of ids) {
    const before = await layoutPrint(page);
    await showDock(page);
    await page.locator(`[data-dock="${id}"]`).click();
    await until(async () => (await layoutPrint(page)) !== before, 5000).catch(() => {
      throw new Error(`${user.name}: the "${id}" dock entry changed nothing`);
    });
    // A full-screen page has no dock; Escape takes the user back.
    if ((await page.locator('.dock').count()) === 0) await page.keyboard.press('Escape');
    await showDock(page);
    await page.locator(`[data-dock="${id}"]`).click();
    await until(async () => (await layoutPrint(page)) === before, 5000).catch(() => {
      throw new Error(`${user.name}: the "${id}" dock entry did not close again`);
    });
  }
  return ids;
}
