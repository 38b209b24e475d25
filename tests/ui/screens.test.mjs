// Screenshots of the main screens in Chromium and in the desktop host, at the usual window size and
// at the host's minimum window size, kept as artefacts of the run. Each screen's key element must
// be visible, on top and wholly inside the window.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { chromiumDriver, hostDriver, startEngines } from '../lib/engines.mjs';
import { repoRoot } from '../lib/host.mjs';
import { signInHost } from '../lib/host-session.mjs';
import { solidPng } from '../lib/sample-files.mjs';
import { voiceRig } from '../voice/voice-env.mjs';

const OUT = join(process.env.ZEFRA_ARTEFACTS || join(repoRoot, 'artefacts'), 'screens');
// The host's main window: its size and minimum size (src/host/shell/app_config.cpp).
const SIZES = [
  { label: '1280x800', width: 1280, height: 800 },
  { label: 'minimum', width: 900, height: 600 },
];
const MINIMUM = SIZES[1];

const q = (s) => JSON.stringify(s);

/**
 * Page code: where an element is, whether it shows, and what covers it at its centre, corners and
 * edge midpoints (3 px in).
 */
const PROBE = `window.__probe ??= (sel) => {
  const e = document.querySelector(sel);
  if (!e) return { found: false };
  const r = e.getBoundingClientRect();
  const cs = getComputedStyle(e);
  let hitBy = null;
  for (const fx of [0, 0.5, 1]) for (const fy of [0, 0.5, 1]) {
    const x = Math.min(Math.max(r.left + fx * r.width, r.left + 3), r.right - 3);
    const y = Math.min(Math.max(r.top + fy * r.height, r.top + 3), r.bottom - 3);
    const hit = document.elementFromPoint(x, y);
    // An ancestor there is the element's own background showing past a rounded corner.
    if (hit && !e.contains(hit) && !hit.contains(e)) hitBy ??= hit.outerHTML.slice(0, 120);
  }
  return {
    found: true, x: r.left, y: r.top, right: r.right, bottom: r.bottom, vw: innerWidth, vh: innerHeight,
    shown: r.width > 0 && r.height > 0 && cs.visibility !== 'hidden' && cs.display !== 'none' && Number(cs.opacity) > 0,
    hitBy,
  };
}`;

/**
 * Page code: scrolls the open page to its end and lists the controls and text that the floating
 * voice bar still covers there, where no scrolling can bring them out.
 */
const UNDER_BAR = `(() => {
  const bar = document.querySelector('[data-compact-voice-bar]');
  if (!bar) return { scrolled: false, covered: ['no voice bar'] };
  let scrolled = false;
  for (const s of document.querySelectorAll('.page, .settings-body')) {
    s.scrollTop = s.scrollHeight;
    scrolled ||= s.scrollTop > 0;
  }
  const b = bar.getBoundingClientRect();
  const meets = (r) => r.width > 0 && r.right > b.left && r.left < b.right && r.bottom > b.top && r.top < b.bottom;
  const out = [];
  const skip = (e) => bar.contains(e) || !!e.closest('.page-head') || !e.closest('.page');
  for (const e of document.querySelectorAll('button, input, select, textarea, kbd'))
    if (!skip(e) && meets(e.getBoundingClientRect())) out.push(e.outerHTML.slice(0, 100));
  const walk = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let t = walk.nextNode(); t; t = walk.nextNode()) {
    if (!t.textContent.trim() || skip(t.parentElement)) continue;
    const range = document.createRange();
    range.selectNodeContents(t);
    if ([...range.getClientRects()].some(meets)) out.push(JSON.stringify(t.textContent.trim().slice(0, 60)));
  }
  return { scrolled, covered: out };
})()`;

const js = {
  click: (sel) => `(() => { const e = document.querySelector(${q(sel)}); if (!e) throw new Error('missing ' + ${q(sel)}); e.click(); return true; })()`,
  clickText: (sel, text) =>
    `(() => { const e = [...document.querySelectorAll(${q(sel)})].find((b) => b.textContent.trim() === ${q(text)}); if (!e) throw new Error('missing ' + ${q(text)}); e.click(); return true; })()`,
  exists: (sel) => `!!document.querySelector(${q(sel)})`,
  // Two frames: what the last change drew is on screen.
  settle: `new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r(true))))`,
};

/**
 * Takes every screen at one size. `whisper(on)` starts or ends a whisper into the user's room from
 * another room. Returns what is wrong, one line per fault, after taking every screenshot.
 */
async function shootScreens(d, size, { roomIds, whisper }) {
  const problems = [];
  const prefix = `${d.target}-${size.label}`;
  await d.setSize(size.width, size.height);
  await d.eval(PROBE);

  const check = async (screen, sel, extra = {}) => {
    const p = await d.eval(`window.__probe(${q(sel)})`);
    const where = `${prefix}-${screen}: ${sel}`;
    if (!p.found) return problems.push(`${where} is missing`);
    if (!p.shown) problems.push(`${where} is not shown`);
    if (!extra.covered && p.hitBy) problems.push(`${where} is covered by ${p.hitBy}`);
    const e = 0.5;
    if (p.x < -e || p.y < -e || p.right > p.vw + e || p.bottom > p.vh + e)
      problems.push(`${where} is not inside the ${p.vw}×${p.vh} window: ${Math.round(p.x)},${Math.round(p.y)} to ${Math.round(p.right)},${Math.round(p.bottom)}`);
  };
  const shoot = async (screen) => {
    await d.eval(js.settle);
    await d.shot(join(OUT, `${prefix}-${screen}.png`));
  };
  // The end of a long page, where the floating voice bar sits over the last card.
  const checkEnd = async (screen) => {
    const { scrolled, covered } = await d.eval(UNDER_BAR);
    if (scrolled) await shoot(`${screen}-end`);
    for (const c of covered) problems.push(`${prefix}-${screen}: at the end of the page the voice bar covers ${c}`);
  };
  const toMain = async () => {
    await d.eval(`(() => { const b = [...document.querySelectorAll('.page-head button')].find((x) => x.textContent.trim() === 'Volver'); b?.click(); return true; })()`);
    await d.waitFor(`!document.querySelector('.page')`);
  };
  const openSettings = async (label) => {
    await toMain();
    await d.eval(js.click('button[title="Ajustes generales"]'));
    await d.eval(js.clickText('.settings nav button', label));
    await d.waitFor(`document.querySelector('.settings nav button.sel')?.textContent === ${q(label)}`);
  };

  // Main view: the room list as it opens at this size, with both users' chips, and the voice panel.
  await toMain();
  if (await d.eval(js.exists('[data-module-id="voice-rooms"]'))) {
    await d.eval(js.click('[data-dock="voice-rooms"]'));
    await d.waitFor(`!document.querySelector('[data-module-id="voice-rooms"]')`);
  }
  await d.eval(js.click('[data-dock="voice-rooms"]'));
  await d.waitFor(js.exists(`[data-room-id="${roomIds.carrack}"] [data-chip="bob"]`));
  await shoot('main-room');
  await check('main-room', '[data-voice-panel]');
  await check('main-room', '[data-module-id="voice-rooms"]', { covered: true });
  await check('main-room', `[data-room-id="${roomIds.puente}"]`);
  await check('main-room', '[data-chip="bob"]');

  // The status menu opened from the own picture of the voice panel.
  await d.eval(js.click('[data-voice-panel] [data-voice-status-control]'));
  await d.waitFor(js.exists('[data-status-menu]'));
  await shoot('voice-status-menu');
  await check('voice-status-menu', '[data-status-menu]');
  await d.press('Escape');
  await d.waitFor(`!document.querySelector('[data-status-menu]')`);

  // The create-channel form beside the rail.
  await d.eval(js.click('button[title="Crear canal"]'));
  await d.waitFor(js.exists('[role="dialog"][aria-label="Crear canal"]'));
  await shoot('create-channel');
  await check('create-channel', '[role="dialog"][aria-label="Crear canal"]');
  const beside = await d.eval(`document.querySelector('[aria-label="Crear canal"][role="dialog"]').getBoundingClientRect().left >= document.querySelector('.rail').getBoundingClientRect().right`);
  if (!beside) problems.push(`${prefix}-create-channel: the form covers the rail`);
  await d.press('Escape');
  await d.waitFor(`!document.querySelector('[role="dialog"][aria-label="Crear canal"]')`);

  await openSettings('Audio');
  await shoot('settings-audio');
  await check('settings-audio', '.settings nav');
  await check('settings-audio', '[data-audio-input]');
  await checkEnd('settings-audio');

  await openSettings('Atajos');
  // The matrix shows once the channel's rooms are in; without keybinds the card offers the first.
  await d.waitFor(`!!document.querySelector('[data-whisper-matrix], [data-whisper-matrix-card] [data-add-keybind]')`);
  if (!(await d.eval(js.exists('[data-whisper-matrix] th[data-keybind]')))) {
    await d.eval(js.click('[data-add-keybind]'));
    await d.waitFor(`[...document.querySelectorAll('button')].some((b) => b.textContent === 'Escuchando…')`);
    await d.press('KeyF');
    await d.waitFor(`document.querySelector('[data-whisper-matrix] th[data-keybind]')?.textContent.startsWith('FCambiar')`);
    for (const room of ['Lobby', 'Puente']) await d.eval(js.click(`[data-whisper-matrix] input[aria-label="${room} · F"]`));
  }
  const headers = await d.eval(`[...document.querySelectorAll('[data-whisper-matrix] th[data-keybind] > div:first-child')].map((e) => e.textContent)`);
  if (headers.join() !== 'F') problems.push(`${prefix}-settings-hotkeys: keybind columns ${JSON.stringify(headers)}`);
  await d.eval(`document.querySelector('[data-whisper-matrix]').scrollIntoView({ block: 'nearest' })`);
  await shoot('settings-hotkeys');
  await check('settings-hotkeys', '.settings nav');
  await check('settings-hotkeys', '[data-whisper-matrix]');
  await checkEnd('settings-hotkeys');

  await openSettings('Sonidos');
  await shoot('settings-sounds');
  await check('settings-sounds', '.settings nav');
  await check('settings-sounds', '[data-sound-card]');
  await checkEnd('settings-sounds');

  await openSettings('Chat');
  await shoot('settings-chat');
  await check('settings-chat', '.settings nav');
  await check('settings-chat', '[data-font-size-ends]');
  await checkEnd('settings-chat');

  await openSettings('Overlay');
  await d.eval(`document.querySelector('[data-shortcut-row="Abrir / cerrar overlay"]').scrollIntoView({ block: 'center' })`);
  await d.eval(js.settle);
  await shoot('settings-overlay');
  await check('settings-overlay', '.settings nav');
  await check('settings-overlay', '[data-shortcut-row="Abrir / cerrar overlay"]');
  await checkEnd('settings-overlay');

  await openSettings('Tablet / LAN');
  await d.waitFor(`!document.body.innerText.includes('Cargando estado del bridge…')`);
  await shoot('settings-tablet-lan');
  await check('settings-tablet-lan', '.settings nav');
  await check('settings-tablet-lan', 'input[role="switch"]');
  await checkEnd('settings-tablet-lan');

  // Channel settings from the channel's menu in the rail.
  await toMain();
  await d.eval(`(() => {
    const b = document.querySelector('[data-channel-id]');
    const r = b.getBoundingClientRect();
    b.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: r.left + 20, clientY: r.top + 20 }));
    return true;
  })()`);
  await d.waitFor(js.exists('.menu'));
  await d.eval(js.clickText('.menu button', 'Ajustes del canal'));
  await d.waitFor(js.exists(`[data-room-editor="Puente"]`));
  await shoot('channel-settings');
  await check('channel-settings', '[data-page="channel-settings"] .page-head');
  await check('channel-settings', '[data-page="channel-settings"] .page-body > .card');
  await checkEnd('channel-settings');

  await toMain();
  await d.eval(js.click('.rail button[title^="Perfil"]'));
  await d.waitFor(js.exists('[data-page="profile"]'));
  await shoot('profile');
  await check('profile', '[data-page="profile"] .page-head');
  await check('profile', '[data-page="profile"] button.primary');
  await checkEnd('profile');

  // The fleet boards and the calendar, one at a time over the main view, each closed again.
  await toMain();
  const fleetBoards = [
    ['fleet-tactical', 'Tactical Fleet', 'tactical-fleet', '[data-fleet-count]'],
    ['fleet-ops', 'VU-Durozodu Div', 'tactical-ops', '[data-slot-card]'],
    ['fleet-squadron', 'Escuadrón', 'squadron', `[data-room-card="${roomIds.puente}"]`],
  ];
  for (const [screen, title, type, inner] of fleetBoards) {
    const win = `[data-module-id="${type}:${roomIds.channel}"]`;
    await d.eval(`(() => {
      const b = document.querySelector('[data-dock="fleet"]');
      const r = b.getBoundingClientRect();
      b.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: r.left + 5, clientY: r.top + 5 }));
      return true;
    })()`);
    await d.waitFor(js.exists('[data-fleet-picker]'));
    await d.eval(`[...document.querySelectorAll('[data-fleet-picker] [role="menuitem"]')].find((b) => b.textContent.startsWith(${q(title)})).click(), true`);
    if (type === 'tactical-ops') {
      // The ship with crew stations, rather than the first root room, which has none.
      await d.waitFor(js.exists(`${win} select`), 10000);
      await d.eval(`(() => { const s = document.querySelector('${win} select'); s.value = ${q(roomIds.carrack)}; s.dispatchEvent(new Event('change', { bubbles: true })); return true; })()`);
    }
    await d.waitFor(js.exists(`${win} ${inner}`), 10000);
    await shoot(screen);
    // Its own corner handles overlap the title bar's corners.
    await check(screen, `${win} .module-title`, { covered: true });
    await check(screen, `${win} ${inner}`);
    await d.eval(js.click(`${win} .module-title button[title="Cerrar"]`));
    await d.waitFor(`!document.querySelector('${win}')`);
  }
  const calendar = `[data-module-id="calendar:${roomIds.channel}"]`;
  await d.eval(js.click('[data-dock="calendar"]'));
  await d.waitFor(js.exists(`${calendar} [data-calendar-day-row="6"]`), 10000);
  await shoot('calendar-availability');
  await check('calendar-availability', `${calendar} [role="tablist"]`);
  await d.eval(js.clickText(`${calendar} [role="tab"]`, 'Eventos 1'));
  await d.waitFor(js.exists(`${calendar} [data-calendar-event]`));
  await shoot('calendar-events');
  await check('calendar-events', `${calendar} [data-calendar-event]`);
  await d.eval(js.click('[data-dock="calendar"]'));
  await d.waitFor(`!document.querySelector(${q(calendar)})`);

  // The shared boards: the channel whiteboard, the channel notes and the documents with a picture.
  const sharedBoards = [
    ['board-whiteboard', 'whiteboard', 'whiteboard-channel', 'canvas.board-canvas'],
    ['board-notes', 'notes', 'notes-channel', 'textarea'],
    ['board-documents', 'document-viewer', 'document-viewer', 'img.doc-image'],
  ];
  for (const [screen, dock, type, inner] of sharedBoards) {
    const win = `[data-module-id="${type}:${roomIds.channel}"]`;
    await d.eval(js.click(`[data-dock="${dock}"]`));
    await d.waitFor(js.exists(`${win} ${inner}`), 15000);
    await shoot(screen);
    // Its own corner handles overlap the title bar's corners.
    await check(screen, `${win} .module-title`, { covered: true });
    await check(screen, `${win} ${inner}`, { covered: type === 'whiteboard-channel' });
    await d.eval(js.click(`[data-dock="${dock}"]`));
    await d.waitFor(`!document.querySelector('${win}')`);
  }

  // The plugin store, the install confirmation (the timer is taken out first where an earlier
  // size installed it), and both example plugins in their windows.
  await d.eval(js.click('[data-store-button]'));
  await d.waitFor(js.exists('[data-page="store"] [data-plugin-listing="tech.zefra.op-timer"]'), 10000);
  const timer = '[data-plugin-listing="tech.zefra.op-timer"]';
  if (await d.eval(`[...document.querySelectorAll('${timer} button')].some((b) => b.textContent === 'Quitar')`)) {
    await d.eval(js.clickText(`${timer} button`, 'Quitar'));
    await d.waitFor(`[...document.querySelectorAll('${timer} button')].some((b) => b.textContent === 'Instalar')`, 10000);
  }
  await shoot('plugin-store');
  await check('plugin-store', '[data-page="store"] .page-head');
  await check('plugin-store', timer);
  await d.eval(js.clickText(`${timer} button`, 'Instalar'));
  await d.waitFor(js.exists('[role="alertdialog"]'), 10000);
  await shoot('plugin-confirm');
  await check('plugin-confirm', '[role="alertdialog"]');
  await d.eval(js.clickText('[role="alertdialog"] button', 'Instalar y activar'));
  await d.waitFor(`document.querySelector('${timer}')?.textContent.includes('● Activado en este canal')`, 10000);
  await toMain();
  for (const [screen, id] of [['plugin-roster', 'tech.zefra.crew-roster'], ['plugin-timer', 'tech.zefra.op-timer']]) {
    const frame = `[data-plugin-frame="${id}"]`;
    await d.waitFor(js.exists(`[data-dock="${id}"]`), 10000);
    await d.eval(js.click(`[data-dock="${id}"]`));
    await d.waitFor(`document.querySelector('${frame}')?.dataset.phase === 'running'`, 20000);
    // The page inside the frame draws right after the handshake; a moment for it to do so.
    await new Promise((r) => setTimeout(r, 500));
    await shoot(screen);
    // The page fills its window, whose corner handles lie over it. At the minimum size the window
    // can still reach under the voice panel's corner (placement's limit, not checked here).
    await check(screen, `${frame} iframe`, { covered: true });
    await d.eval(js.click(`[data-dock="${id}"]`));
    await d.waitFor(`!document.querySelector('${frame}')`);
  }

  // A whisper from another room: the card over the main view. It goes by itself 8 s after the
  // whisper came in; a screenshot slow enough to miss it is taken again with a new whisper.
  await toMain();
  const card = '[data-whisper-card]';
  for (let attempt = 1; ; attempt++) {
    let kept;
    await whisper(true);
    try {
      await d.waitFor(js.exists(card), 10000);
      await shoot('whisper-card');
      kept = await d.eval(js.exists(card));
      if (kept || attempt === 3) {
        await check('whisper-card', card);
        await check('whisper-card', '[data-voice-panel]');
      }
    } finally {
      await whisper(false);
    }
    if (kept || attempt === 3) break;
  }
  // Closed, so it is not in the next size's pictures.
  await d.eval(`document.querySelector('[data-whisper-card] button[aria-label="Cerrar"]')?.click() ?? true`);
  await d.waitFor(`!document.querySelector(${q(card)})`);
  return problems;
}

describe('screens', () => {
  let env;
  let rig;
  let channel;
  const users = {};
  const roomIds = {};

  async function whisperFromLobby(on) {
    const carol = users.carol.page;
    if (on) {
      await carol.locator(`[data-whisper-room="${roomIds.carrack}"]`).hover();
      await carol.mouse.down();
    } else {
      await carol.mouse.up();
      await carol.mouse.move(5, 5);
    }
  }

  before(async () => {
    mkdirSync(OUT, { recursive: true });
    env = await startEngines({ makeRig: voiceRig });
    rig = env.rig;
    for (const name of ['alice', 'bob', 'carol']) users[name] = await rig.newUser(name);
    channel = await rig.api(users.alice.token, '/api/channels', 'POST', { name: 'Escuadra Norte' });
    for (const [key, name, parent] of [['lobby', 'Lobby', null], ['carrack', 'Carrack', null], ['puente', 'Puente', 'carrack']]) {
      const room = await rig.api(users.alice.token, `/api/channels/${channel.id}/rooms`, 'POST', { name, parentId: parent && roomIds[parent] });
      roomIds[key] = room.id;
    }
    for (const name of ['bob', 'carol']) await rig.api(users[name].token, '/api/channels/join', 'POST', { invite_code: channel.invite_code });
    roomIds.channel = channel.id;
    // Something on the fleet boards and in the calendar.
    await rig.api(users.alice.token, `/api/channels/${channel.id}/rooms/${roomIds.carrack}`, 'PATCH', { tacticalShipId: 'idris-m', tacticalViewMode: 'side' });
    for (const [shipId, posX] of [['polaris', 40], ['corsair', 560]]) {
      await rig.api(users.alice.token, `/api/fleet/${channel.id}`, 'POST', { shipId, viewMode: 'top', posX, posY: 140, roomId: roomIds.carrack });
    }
    await rig.api(users.alice.token, '/api/events', 'POST', {
      channelId: channel.id, title: 'Patrulla en Stanton', description: null,
      startsAt: new Date(Date.now() + 26 * 3600 * 1000).toISOString(), durationMin: 120, roomId: roomIds.carrack, color: 'emerald',
    });
    await rig.api(users.alice.token, `/api/channels/${channel.id}/plugins`, 'POST', { pluginId: 'tech.zefra.crew-roster', version: '1.0.0' });
    const form = new FormData();
    form.append('file', new Blob([solidPng(320, 180, [40, 90, 160])], { type: 'image/png' }), 'mapa.png');
    const uploaded = await fetch(`${env.svc.origin}/api/documents/upload?channelId=${channel.id}`, { method: 'POST', headers: { authorization: `Bearer ${users.alice.token}` }, body: form });
    assert.ok(uploaded.ok, `picture upload: ${uploaded.status}`);
    await rig.enterRoom(users.alice.page, channel.id, 'Carrack');
    await rig.enterRoom(users.bob.page, channel.id, 'Carrack');
    await rig.enterRoom(users.carol.page, channel.id, 'Lobby');
    // No hover effects or dock in the pictures: the pointer rests on empty canvas at both sizes.
    await users.alice.page.mouse.move(120, 60);
  });

  after(async () => {
    await env?.stop();
  });

  test('in Chromium every screen shows its key element whole, at 1280×800 and at the minimum size', async () => {
    const d = chromiumDriver(users.alice.page);
    const problems = [];
    for (const size of SIZES) problems.push(...(await shootScreens(d, size, { roomIds, whisper: whisperFromLobby })));
    assert.deepEqual(problems, []);
  });

  test('in the desktop host every screen shows its key element whole, at 1280×800 and at the minimum size', async (t) => {
    if (env.hostSkip) return t.skip(env.hostSkip);
    const host = await env.launchHost();
    const hp = host.page;
    const token = await signInHost(host, 'dana');
    await rig.api(token, '/api/channels/join', 'POST', { invite_code: channel.invite_code });
    const me = await rig.api(token, '/api/auth/me');
    // An admin reaches the channel's settings from its menu, as the owner does in Chromium.
    await rig.api(users.alice.token, `/api/channels/${channel.id}/members/${me.id}`, 'PATCH', { role: 'admin' });

    // Reloaded to load the joined channel; the mark tells the old document from the new one.
    await hp.evaluate('window.__beforeReload = true; location.reload(); true');
    await hp.waitFor(`!window.__beforeReload && ${js.exists(`[data-channel-id="${channel.id}"]`)}`, 15000);
    await hp.evaluate(js.click(`[data-channel-id="${channel.id}"]`));
    await hp.waitFor(js.exists('[data-dock="voice-rooms"]'));
    if (!(await hp.evaluate(js.exists('[data-module-id="voice-rooms"]')))) await hp.evaluate(js.click('[data-dock="voice-rooms"]'));
    await hp.waitFor(js.exists(`[data-room-id="${roomIds.carrack}"]`));
    await hp.evaluate(js.click(`[data-room-id="${roomIds.carrack}"]`));
    await hp.waitFor(js.exists('[data-voice-status="connected"]'), 20000);

    const d = hostDriver(hp);
    // The window stops at its minimum size: the size the pictures call minimum.
    await hp.evaluate(`window.__ZEFRA_HOST__.window.setSize(${MINIMUM.width - 100}, ${MINIMUM.height - 100})`);
    await hp.waitFor(`innerWidth <= ${MINIMUM.width} && innerHeight <= ${MINIMUM.height}`);
    assert.deepEqual(await hp.evaluate('[innerWidth, innerHeight]'), [MINIMUM.width, MINIMUM.height]);

    const problems = [];
    for (const size of SIZES) problems.push(...(await shootScreens(d, size, { roomIds, whisper: whisperFromLobby })));
    assert.deepEqual(problems, []);
  });
});
