// The real host's global keyboard and mouse hook under Xvfb. Keys and buttons are injected with
// xdotool while another program's window (xev, standing in for the game) has the focus; the page
// records the host's "global-key" and "global-mouse" events.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { findWindows, launchHost } from '../lib/host.mjs';
import { until } from '../lib/wait.mjs';

const xdotool = (...args) => execFileSync('xdotool', args).toString().trim();

const key = (code, pressed) => ({ event: 'global-key', payload: { code, pressed } });
const mouse = (button, pressed) => ({ event: 'global-mouse', payload: { button, pressed } });
const tap = (code) => [key(code, true), key(code, false)];
const click = (button) => [mouse(button, true), mouse(button, false)];

// Left Shift by keycode: xdotool sends a modifier named by keysym up twice.
const SHIFT_TAP = ['key', '50'];

describe('global input hook', () => {
  const GAME = 'zefra global input game';
  let host;
  let game;
  let gameId;
  let gameOutput = '';

  const invoke = (name, args) =>
    host.page.evaluate(`__ZEFRA_HOST__.invoke(${JSON.stringify(name)}, ${JSON.stringify(args)})
      .then((ok) => ({ ok }), (error) => ({ error }))`);

  /**
   * Injects `inputs` and then a left Shift tap, which is always reported; once its release is in,
   * everything injected before it has been handled. Returns the events up to there.
   */
  async function eventsOf(...inputs) {
    xdotool(...inputs, ...SHIFT_TAP);
    return host.page.waitFor(`(() => {
      const got = window.hostInput, last = got[got.length - 1];
      return last && last.payload.code === 'ShiftLeft' && last.payload.pressed === false ? got.splice(0) : null;
    })()`);
  }

  before(async () => {
    host = await launchHost();
    await host.page.evaluate(`(async () => {
      window.hostInput = [];
      const record = (e) => window.hostInput.push({ event: e.event, payload: e.payload });
      await __ZEFRA_HOST__.listen('global-key', record);
      await __ZEFRA_HOST__.listen('global-mouse', record);
      return true;
    })()`);
    // Line-buffered, so what the game saw is readable as it happens.
    game = spawn('stdbuf', ['-oL', 'xev', '-name', GAME, '-geometry', '200x200+600+400', '-event', 'keyboard', '-event', 'button'], {
      stdio: ['ignore', 'pipe', 'ignore'],
    });
    game.stdout.on('data', (d) => (gameOutput += d));
    gameId = (await until(() => findWindows(GAME)[0])).id;
    // No window manager runs: put the game on top, and give it the focus and the pointer.
    xdotool('windowraise', gameId);
    xdotool('windowfocus', '--sync', gameId);
    xdotool('mousemove', '--sync', '--window', gameId, '100', '100');
    // The hook thread starts with the host; wait until it reports.
    await until(async () => (await eventsOf().catch(() => null)) !== null, 20000);
  });

  after(async () => {
    game?.kill();
    await host?.stop();
  });

  test('the game has the focus, not the host', () => {
    assert.equal(xdotool('getwindowfocus'), gameId);
  });

  test('with nothing registered, modifiers are reported and other keys are not', async () => {
    assert.deepEqual(await invoke('unregister_all_global_keys', {}), { ok: null });
    assert.deepEqual(await eventsOf('key', 'v'), [key('ShiftLeft', true), key('ShiftLeft', false)]);
  });

  test('a registered key is reported on press and release; registering again replaces the set', async () => {
    assert.deepEqual(await invoke('register_global_keys', { codes: ['KeyV'] }), { ok: null });
    assert.deepEqual(await eventsOf('key', 'v', 'key', 'b'), [...tap('KeyV'), ...tap('ShiftLeft')]);

    assert.deepEqual(await invoke('register_global_keys', { codes: ['KeyB'] }), { ok: null });
    assert.deepEqual(await eventsOf('key', 'v', 'key', 'b'), [...tap('KeyB'), ...tap('ShiftLeft')]);

    assert.deepEqual(await invoke('unregister_all_global_keys', {}), { ok: null });
    assert.deepEqual(await eventsOf('key', 'v', 'key', 'b'), tap('ShiftLeft'));
  });

  test('a registration with wrongly typed codes is refused and leaves the set as it was', async () => {
    assert.deepEqual(await invoke('register_global_keys', { codes: ['KeyV'] }), { ok: null });
    assert.deepEqual(await invoke('register_global_keys', { codes: 'KeyB' }), {
      error: 'invalid args `codes` for command `register_global_keys`: invalid type: string "KeyB", expected a sequence',
    });
    assert.deepEqual(await eventsOf('key', 'v', 'key', 'b'), [...tap('KeyV'), ...tap('ShiftLeft')]);
    await invoke('unregister_all_global_keys', {});
  });

  test('buttons other than the left are reported in web numbering; left and wheel are not', async () => {
    // left, wheel up, wheel down, back, middle, right, forward
    assert.deepEqual(await eventsOf('click', '1', 'click', '4', 'click', '5', 'click', '8', 'click', '2', 'click', '3', 'click', '9'), [
      ...click(3), ...click(1), ...click(2), ...click(4), ...tap('ShiftLeft'),
    ]);
  });

  test('the game still gets every key and click', async () => {
    // xev prints one block per event; the presses it got, as 'key <keycode>' or 'button <n>'.
    const pressesOf = () => gameOutput.split('\n\n').flatMap((block) => {
      const m = block.trim().match(/^(?:KeyPress event[^]*keycode (\d+)|ButtonPress event[^]*button (\d+),)/);
      return m ? [m[1] ? `key ${m[1]}` : `button ${m[2]}`] : [];
    });
    const expected = ['key 55', 'key 56', 'button 1', 'button 4', 'button 8', 'button 2', 'button 3', 'button 9'];
    await until(() => expected.every((p) => pressesOf().includes(p))).catch(() => {});
    assert.deepEqual(expected.filter((p) => !pressesOf().includes(p)), []);
  });

  test('the hook reported no failure', () => {
    assert.deepEqual(host.stderr.filter((line) => line.startsWith('[zefra]')), []);
  });
});
