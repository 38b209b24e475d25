// The in-game overlay in the real host, on a desktop with a window manager and a compositor:
// opened and closed by the system-wide shortcut while another program (xev, the "game") has the
// focus, click-through while locked, following who speaks in a room shared with a browser user,
// its size kept across openings, and closed with the main window. Screenshots of the overlay over
// the game are kept under artefacts/overlay.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { rmSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { execFileSync, spawn } from 'node:child_process';
import { findWindows, HOST_SERVICE_PORT, hostServiceUnavailable, launchHost, repoRoot } from '../lib/host.mjs';
import { startDesktop } from '../lib/desktop.mjs';
import { browserJoinRoom, hostJoinRoom, serviceCall, signInHost } from '../lib/host-session.mjs';
import { sleep, until } from '../lib/wait.mjs';
import { buildUi, serveStatic, signIn } from '../lib/ui-env.mjs';
import { launchWithMicFile, restartableService, speechLikeWav } from '../voice/voice-env.mjs';

const ARTEFACTS = join(repoRoot, 'artefacts/overlay');
const OVERLAY_TITLE = 'Zefra Overlay';
const GAME = 'zefra overlay game';

describe('in-game overlay', () => {
  let skip = null;
  let desktop;
  let svc;
  let host;
  let web;
  let uiDir;
  let browser;
  let wavFile;
  let game;
  let gameId;
  let gameOutput = '';
  let speakerId;
  let speaker;

  const xdotool = (...args) => execFileSync('xdotool', args, { env: desktop.env }).toString().trim();
  const windowsNamed = (title) => findWindows(title, desktop.env);
  const overlayWindow = () => windowsNamed(OVERLAY_TITLE)[0] ?? null;
  const overlayPage = () => host.pageFor((t) => t.url.startsWith('zefra://app/') && t.id !== host.targetId);
  const focusGame = () => {
    xdotool('windowactivate', '--sync', gameId);
    return until(() => xdotool('getactivewindow') === gameId);
  };

  before(async () => {
    skip = await hostServiceUnavailable();
    if (skip) return;
    rmSync(ARTEFACTS, { recursive: true, force: true });
    desktop = await startDesktop();
    svc = await restartableService({ port: HOST_SERVICE_PORT });
    uiDir = buildUi(svc.origin);
    web = await serveStatic(uiDir);
    wavFile = speechLikeWav(30);
    browser = await launchWithMicFile(wavFile);
    host = await launchHost({ binary: 'src/host/zefra', env: { DISPLAY: desktop.display } });
    const hostToken = await signInHost(host, 'piloto');
    const channel = await serviceCall(svc.origin, hostToken, '/api/channels', 'POST', { name: 'Escuadra' });
    await serviceCall(svc.origin, hostToken, `/api/channels/${channel.id}/rooms`, 'POST', { name: 'Puente', parentId: null });
    await hostJoinRoom(host.page, channel.id, 'Puente');

    // A browser user who talks in bursts joins it, on an open microphone.
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    speaker = await context.newPage();
    await speaker.goto(`${web.origin}/`);
    await signIn(speaker, 'habla');
    const token = await browserJoinRoom(speaker, svc.origin, channel, 'Puente');
    speakerId = (await serviceCall(svc.origin, token, '/api/auth/me')).id;

    // The game: a window under where the overlay opens, with the focus.
    game = spawn('stdbuf', ['-oL', 'xev', '-name', GAME, '-geometry', '700x500+0+0', '-event', 'button', '-event', 'keyboard'], {
      env: desktop.env,
      stdio: ['ignore', 'pipe', 'ignore'],
    });
    game.stdout.on('data', (d) => (gameOutput += d));
    gameId = (await until(() => windowsNamed(GAME)[0])).id;
    await focusGame();
  });

  after(async () => {
    game?.kill();
    await host?.stop();
    await browser?.close();
    await web?.close();
    await svc?.stop();
    await desktop?.stop();
    if (uiDir) rmSync(uiDir, { recursive: true, force: true });
    if (wavFile) rmSync(dirname(wavFile), { recursive: true, force: true });
  });

  test('the toggle shortcut opens the overlay at 48,48 without taking the focus, and closes it', async (t) => {
    if (skip) return t.skip(skip);
    xdotool('key', 'ctrl+shift+o');
    const w = await until(overlayWindow);
    assert.deepEqual({ x: w.x, y: w.y, width: w.width, height: w.height }, { x: 48, y: 48, width: 240, height: 280 });
    // Taskbars and pagers leave it out.
    const states = execFileSync('xprop', ['-id', String(w.id), '_NET_WM_STATE'], { env: desktop.env }).toString();
    assert.match(states, /_NET_WM_STATE_SKIP_TASKBAR/);
    assert.match(states, /_NET_WM_STATE_SKIP_PAGER/);
    await sleep(300);
    assert.equal(xdotool('getactivewindow'), gameId, 'the game keeps the focus');
    xdotool('key', 'ctrl+shift+o');
    await until(() => overlayWindow() === null);
    assert.equal(xdotool('getactivewindow'), gameId);
  });

  test('locked, a click passes through to the game; the lock shortcut unlocks it and shows the drag handle', async (t) => {
    if (skip) return t.skip(skip);
    xdotool('key', 'ctrl+shift+o');
    await until(overlayWindow);
    const op = await overlayPage();
    try {
      await op.waitFor(`document.documentElement.classList.contains('overlay-mode') && !!document.querySelector('[data-overlay-panel]')`);
      assert.equal(await op.evaluate(`getComputedStyle(document.body).backgroundColor`), 'rgba(0, 0, 0, 0)');
      desktop.screenshot(ARTEFACTS, 'overlay-locked-over-game.png');
      gameOutput = '';
      xdotool('mousemove', '--sync', '100', '100');
      xdotool('click', '1');
      await until(() => gameOutput.includes('ButtonPress'), 5000);

      xdotool('key', 'ctrl+shift+l');
      await op.waitFor(`!!document.querySelector('[data-overlay-handle]')`);
      assert.equal(await op.evaluate(`document.querySelector('[data-overlay-handle]').textContent`), '⠿PuenteCtrl+Shift+L');
      await sleep(300);
      desktop.screenshot(ARTEFACTS, 'overlay-unlocked-over-game.png');
      // Unlocked, the overlay takes a click itself, and its handle drags it.
      const centre = (sel) => op.evaluate(`(() => { const r = document.querySelector(${JSON.stringify(sel)}).getBoundingClientRect(); return [Math.round(48 + r.x + r.width / 2), Math.round(48 + r.y + r.height / 2)]; })()`);
      gameOutput = '';
      const [px, py] = await centre('[data-overlay-member]');
      xdotool('mousemove', '--sync', String(px), String(py));
      xdotool('click', '1');
      await sleep(700);
      assert.ok(!gameOutput.includes('ButtonPress'), 'a click on the unlocked overlay reached the game');
      const [hx, hy] = await centre('[data-overlay-handle]');
      xdotool('mousemove', '--sync', String(hx), String(hy));
      xdotool('mousedown', '1');
      for (let i = 1; i <= 10; i++) {
        xdotool('mousemove', '--sync', String(hx + 10 * i), String(hy + 5 * i));
        await sleep(30);
      }
      xdotool('mouseup', '1');
      // The window manager starts the move once the pointer passed its threshold: most of the way.
      await until(() => overlayWindow()?.x >= 118 && overlayWindow()?.y >= 83, 5000).catch(() => {
        throw new Error(`not dragged: ${JSON.stringify(overlayWindow())}`);
      });
      xdotool('key', 'ctrl+shift+l');
      await op.waitFor(`!document.querySelector('[data-overlay-handle]')`);
    } finally {
      op.close();
    }
  });

  test('follows who speaks in the room', async (t) => {
    if (skip) return t.skip(skip);
    const op = await overlayPage();
    try {
      await op.waitFor(`!!document.querySelector('[data-overlay-member="${speakerId}"]')`);
      const own = await op.evaluate(`Array.from(document.querySelectorAll('[data-overlay-member]')).map((e) => e.textContent)`);
      assert.deepEqual(own, ['Ppiloto ·tú', 'Hhabla']);
      await op.waitFor(`document.querySelector('[data-overlay-member="${speakerId}"]').dataset.speaking === 'true'`, 15000);
      desktop.screenshot(ARTEFACTS, 'overlay-speaking-over-game.png');
      // Silenced, the speaker's ring goes out.
      await speaker.locator('[data-voice-mic]').click();
      await op.waitFor(`document.querySelector('[data-overlay-member="${speakerId}"]').dataset.speaking === 'false'`, 15000);
    } finally {
      op.close();
    }
  });

  test('resized to 440 wide the pills are twice as big, and the size comes back at the next opening', async (t) => {
    if (skip) return t.skip(skip);
    let op = await overlayPage();
    // Drawn width over laid-out width: the panel is laid out 220 wide and scaled to the window.
    const pillScale = (p) => p.evaluate(`(() => { const e = document.querySelector('[data-overlay-member="${speakerId}"]'); return e.getBoundingClientRect().width / e.offsetWidth; })()`);
    try {
      assert.ok(Math.abs((await pillScale(op)) - 240 / 220) < 0.01);
      xdotool('windowsize', overlayWindow().id, '440', '300');
      await op.waitFor(`window.innerWidth === 440`);
      await until(async () => Math.abs((await pillScale(op)) - 2) < 0.01);
      // Stored 300 ms after the last resize.
      await op.waitFor(`localStorage.getItem('zefra-overlay-window') === '{"w":440,"h":300}'`, 3000);
      desktop.screenshot(ARTEFACTS, 'overlay-440-over-game.png');
    } finally {
      op.close();
    }
    xdotool('key', 'ctrl+shift+o');
    await until(() => overlayWindow() === null);
    xdotool('key', 'ctrl+shift+o');
    await until(() => overlayWindow()?.width === 440);
    const w = overlayWindow();
    assert.deepEqual({ x: w.x, y: w.y, width: w.width, height: w.height }, { x: 48, y: 48, width: 440, height: 300 });
    op = await overlayPage();
    try {
      await op.waitFor(`!!document.querySelector('[data-overlay-member="${speakerId}"]')`);
      await until(async () => Math.abs((await pillScale(op)) - 2) < 0.01);
    } finally {
      op.close();
    }
  });

  test('closing the main window closes the overlay and ends the program', async (t) => {
    if (skip) return t.skip(skip);
    assert.ok(overlayWindow(), 'the overlay is open');
    const title = `Zefra DoZA - ${await host.page.evaluate('__ZEFRA_HOST__.app.getVersion()')}`;
    const main = windowsNamed(title)[0];
    xdotool('windowactivate', '--sync', main.id);
    await until(() => xdotool('getactivewindow') === main.id);
    // The window manager's close (Alt+F4 in openbox), as the user's title-bar button does.
    xdotool('key', 'alt+F4');
    const exit = await Promise.race([host.exited, sleep(10000).then(() => null)]);
    assert.deepEqual(exit, { code: 0, signal: null });
    assert.equal(overlayWindow(), null);
  });
});
