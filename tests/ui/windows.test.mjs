// Canvas windows in Chromium and in the desktop host: the room list, Chats, Amigos and a direct
// message open side by side where the view has room, and at the minimum window size (900×600)
// every window's title bar and input stay inside the window, out of the dock's band and clear of
// the invite box, also
// after "Volver al centro"; a full-screen page keeps its header when scrolled. Screenshots of both
// sizes are kept with the other screens.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { chromiumDriver, hostDriver, startEngines } from '../lib/engines.mjs';
import { repoRoot } from '../lib/host.mjs';
import { signInHost } from '../lib/host-session.mjs';

const OUT = join(process.env.ZEFRA_ARTEFACTS || join(repoRoot, 'artefacts'), 'screens');
const q = (s) => JSON.stringify(s);
const settle = `new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r(true))))`;
const click = (sel) => `(() => { const e = document.querySelector(${q(sel)}); if (!e) throw new Error('missing ' + ${q(sel)}); e.click(); return true; })()`;
const exists = (sel) => `!!document.querySelector(${q(sel)})`;

/**
 * Page code: each window's box, title bar and input row (text field and "Enviar"), the dock's band
 * (its box without the slide of its hidden state) and the canvas controls, in window pixels.
 */
const MEASURE = `(() => {
  const box = (e) => { if (!e) return null; const r = e.getBoundingClientRect(); return { x: r.left, y: r.top, right: r.right, bottom: r.bottom }; };
  const dock = document.querySelector('.dock');
  const dockTop = innerHeight - 10 - dock.offsetHeight;
  const windows = [...document.querySelectorAll('.module')].map((m) => ({
    id: m.dataset.moduleId,
    box: box(m),
    title: box(m.querySelector('.module-title')),
    inputs: [...m.querySelectorAll('.module-body input:not([type=range]), .module-body textarea')].map(box)
      .concat([...m.querySelectorAll('.module-body button')].filter((b) => b.textContent.trim() === 'Enviar').map(box)),
  }));
  return {
    vw: innerWidth, vh: innerHeight, windows,
    dock: { top: dockTop, x: dock.offsetLeft, right: dock.offsetLeft + dock.offsetWidth },
    controls: box(document.querySelector('.canvas-controls')),
    fixed: [...document.querySelectorAll('[data-channel-invite], [data-voice-panel]')].map((e) => ({ what: e.dataset.channelInvite !== undefined ? 'the invite box' : 'the voice panel', ...box(e) })),
  };
})()`;

const meets = (a, b) => a.x < b.right && b.x < a.right && a.y < b.bottom && b.y < a.bottom;
const name = (r) => `${Math.round(r.x)},${Math.round(r.y)} to ${Math.round(r.right)},${Math.round(r.bottom)}`;

/** What is wrong with the windows' reach: title bars and inputs outside the window or in the dock's band. */
function reachProblems(m, where) {
  const out = [];
  const inside = (r) => r.x >= -0.5 && r.y >= -0.5 && r.right <= m.vw + 0.5 && r.bottom <= m.vh + 0.5;
  const inDock = (r) => r.bottom > m.dock.top + 0.5 && r.right > m.dock.x && r.x < m.dock.right;
  for (const w of m.windows) {
    for (const [part, r] of [['title bar', w.title], ...w.inputs.map((r) => ['input', r])]) {
      if (!inside(r)) out.push(`${where}: ${w.id}'s ${part} is not inside the ${m.vw}×${m.vh} window: ${name(r)}`);
      if (inDock(r)) out.push(`${where}: ${w.id}'s ${part} is in the dock's band (from y ${m.dock.top}): ${name(r)}`);
      for (const f of m.fixed) if (meets(r, f)) out.push(`${where}: ${f.what} ${name(f)} covers ${w.id}'s ${part} ${name(r)}`);
    }
  }
  const c = m.controls;
  if (c.bottom > m.dock.top + 0.5 && c.right > m.dock.x && c.x < m.dock.right) out.push(`${where}: the dock covers the canvas controls ${name(c)}`);
  const rooms = m.windows.find((w) => w.id === 'voice-rooms');
  if (rooms && meets(rooms.box, c)) out.push(`${where}: the canvas controls ${name(c)} sit on the room list ${name(rooms.box)}`);
  return out;
}

/**
 * Opens the room list, Chats, Amigos and a direct message with `peer` in the selected channel
 * `channelId`, at 1280×800 then at 900×600, and returns every fault found.
 */
async function arrange(d, { channelId, peer }) {
  const problems = [];
  const chat = `[data-module-id="channel-chat:${channelId}"]`;
  const dm = `[data-module-id="dm:${peer.id}"]`;
  await d.setSize(1280, 800);
  if (!(await d.eval(exists('[data-module-id="voice-rooms"]')))) await d.eval(click('[data-dock="voice-rooms"]'));
  await d.waitFor(exists('[data-module-id="voice-rooms"] [data-room-name]'));
  await d.eval(click('[data-dock="channel-chat"]'));
  await d.waitFor(exists(`${chat} textarea`));
  await d.eval(click('[data-dock="friends"]'));
  await d.waitFor(exists(`[data-friend="${peer.username}"]`));
  await d.eval(click(`[data-friend="${peer.username}"] [title="Mensaje directo"]`));
  await d.waitFor(exists(`${dm} input`));
  await d.eval(settle);
  await d.shot(join(OUT, `windows-${d.target}-1280x800.png`));

  let m = await d.eval(MEASURE);
  const byId = Object.fromEntries(m.windows.map((w) => [w.id, w]));
  const first = ['voice-rooms', `channel-chat:${channelId}`, 'friends'];
  for (const [i, a] of first.entries())
    for (const b of first.slice(i + 1))
      if (meets(byId[a].box, byId[b].box)) problems.push(`1280x800: ${a} ${name(byId[a].box)} overlaps ${b} ${name(byId[b].box)}`);
  // Three windows fill the row; the fourth goes over them, but never over the room list.
  if (meets(byId[`dm:${peer.id}`].box, byId['voice-rooms'].box)) problems.push(`1280x800: the direct message covers the room list`);
  problems.push(...reachProblems(m, '1280x800'));
  if (!m.fixed.some((f) => f.what === 'the invite box')) problems.push('1280x800: no invite box for an admin');

  await d.setSize(900, 600);
  await d.eval(settle);
  await d.shot(join(OUT, `windows-${d.target}-900x600.png`));
  m = await d.eval(MEASURE);
  problems.push(...reachProblems(m, '900x600'));
  const rooms = m.windows.find((w) => w.id === 'voice-rooms');
  if (rooms.box.bottom > m.dock.top) problems.push(`900x600: the room list's bottom ${Math.round(rooms.box.bottom)} is in the dock's band`);

  await d.eval(`(() => { const b = [...document.querySelectorAll('.canvas-controls button')].find((x) => x.textContent === 'Volver al centro'); b.click(); return true; })()`);
  await d.eval(settle);
  await d.shot(join(OUT, `windows-${d.target}-900x600-centre.png`));
  problems.push(...reachProblems(await d.eval(MEASURE), '900x600 after "Volver al centro"'));

  // A full-screen page scrolled to its end keeps its header, with "Volver", at the top.
  await d.eval(click('.rail button[title^="Perfil"]'));
  await d.waitFor(exists('[data-page="profile"] .page-head'));
  const head = await d.eval(`(async () => {
    const page = document.querySelector('[data-page="profile"]');
    page.scrollTop = page.scrollHeight;
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    const h = page.querySelector('.page-head').getBoundingClientRect();
    const hit = document.elementFromPoint(h.left + 40, h.top + h.height / 2);
    return { scrolled: page.scrollTop, top: h.top, onTop: !!hit?.closest('.page-head') };
  })()`);
  await d.shot(join(OUT, `windows-${d.target}-900x600-profile-end.png`));
  if (!(head.scrolled > 0)) problems.push('900x600: the profile page does not scroll');
  if (Math.abs(head.top) > 0.5 || !head.onTop) problems.push(`900x600: the profile page's header left the top when scrolled: ${JSON.stringify(head)}`);
  await d.eval(`(() => { [...document.querySelectorAll('.page-head button')].find((x) => x.textContent.trim() === 'Volver').click(); return true; })()`);
  return problems;
}

describe('windows on the canvas', () => {
  let env;
  let rig;
  let channel;
  let bob;

  /**
   * `token`'s user and bob become friends, and bob makes the user an admin, who sees the invite
   * box; returns the user.
   */
  async function befriendBob(token) {
    const me = await rig.api(token, '/api/auth/me');
    await rig.api(bob.token, `/api/channels/${channel.id}/members/${me.id}`, 'PATCH', { role: 'admin' });
    const { friendshipId } = await rig.api(token, '/api/friends/requests', 'POST', { username: 'bob' });
    await rig.api(bob.token, `/api/friends/requests/${friendshipId}/accept`, 'POST');
    return me;
  }

  before(async () => {
    mkdirSync(OUT, { recursive: true });
    env = await startEngines();
    rig = env.rig;
    bob = await rig.newUser('bob');
    bob.id = (await rig.api(bob.token, '/api/auth/me')).id;
    bob.username = 'bob';
    channel = await rig.api(bob.token, '/api/channels', 'POST', { name: 'Escuadra Norte' });
    for (const room of ['Lobby', 'Carrack', 'Puente', 'Hangar']) await rig.api(bob.token, `/api/channels/${channel.id}/rooms`, 'POST', { name: room });
  });

  after(async () => {
    await env?.stop();
  });

  test('in Chromium windows open side by side and stay reachable at the minimum size', async () => {
    const alice = await rig.newUser('alice');
    await rig.api(alice.token, '/api/channels/join', 'POST', { invite_code: channel.invite_code });
    await befriendBob(alice.token);
    await alice.page.reload();
    await alice.page.locator(`[data-channel-id="${channel.id}"]`).click();
    // The pointer rests on the rail: no hover effects in the pictures.
    await alice.page.mouse.move(36, 300);
    const problems = await arrange(chromiumDriver(alice.page), { channelId: channel.id, peer: bob });
    assert.deepEqual(problems, []);
  });

  test('in the desktop host windows open side by side and stay reachable at the minimum size', async (t) => {
    if (env.hostSkip) return t.skip(env.hostSkip);
    const host = await env.launchHost();
    const token = await signInHost(host, 'dana');
    await rig.api(token, '/api/channels/join', 'POST', { invite_code: channel.invite_code });
    await befriendBob(token);
    const hp = host.page;
    // Reloaded to load the joined channel; the mark tells the old document from the new one.
    await hp.evaluate('window.__beforeReload = true; location.reload(); true');
    await hp.waitFor(`!window.__beforeReload && ${exists(`[data-channel-id="${channel.id}"]`)}`, 15000);
    await hp.evaluate(click(`[data-channel-id="${channel.id}"]`));
    await hp.waitFor(exists('[data-dock="voice-rooms"]'));
    const problems = await arrange(hostDriver(hp), { channelId: channel.id, peer: bob });
    assert.deepEqual(problems, []);
  });
});
