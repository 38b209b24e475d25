// The real host's "system_idle_ms" under Xvfb: the desktop's idle time, which input in another
// program's window (xev, standing in for the game) brings down, with the host not focused.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { findWindows, launchHost } from '../lib/host.mjs';
import { until } from '../lib/wait.mjs';

const xdotool = (...args) => execFileSync('xdotool', args).toString().trim();

describe('system idle time', () => {
  const GAME = 'zefra idle game';
  let host;
  let game;
  let gameId;

  const idle = () =>
    host.page.evaluate(`__ZEFRA_HOST__.invoke('system_idle_ms', {}).then((ms) => ({ ms }), (error) => ({ error }))`);

  /** The count once nothing has happened on the desktop for at least `quietMs`. */
  const afterQuiet = async (quietMs) => (await until(async () => {
    const r = await idle();
    assert.equal(r.error, undefined);
    return r.ms >= quietMs ? r : null;
  }, 15000)).ms;

  before(async () => {
    host = await launchHost();
    game = spawn('xev', ['-name', GAME, '-geometry', '200x200+600+400'], { stdio: 'ignore' });
    gameId = (await until(() => findWindows(GAME)[0])).id;
    xdotool('windowraise', gameId);
    xdotool('windowfocus', '--sync', gameId);
  });

  after(async () => {
    game?.kill();
    await host?.stop();
  });

  test('answers a whole number of milliseconds that grows while nobody touches anything', async () => {
    const first = await idle();
    assert.ok(Number.isInteger(first.ms) && first.ms >= 0, JSON.stringify(first));
    assert.ok((await afterQuiet(first.ms + 500)) > first.ms);
  });

  for (const [what, input] of [
    ['the pointer moving over the game', ['mousemove', '--sync', '--window', null, '40', '60']],
    ['the pointer moving again', ['mousemove', '--sync', '--window', null, '120', '90']],
    ['a key pressed in the game', ['key', '50']],
  ]) {
    test(`drops after ${what}`, async () => {
      assert.equal(xdotool('getwindowfocus'), gameId);
      const before = await afterQuiet(1000);
      xdotool(...input.map((a) => a ?? gameId));
      const after = await idle();
      assert.ok(after.ms < before, `${after.ms} ms after the input, ${before} ms before`);
    });
  }
});
