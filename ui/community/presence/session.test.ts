import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ZefraHost } from '../../core/host';
import { useSettingsStore } from '../../core/stores/settingsStore';
import { AwayDetector } from './away';
import { usePresenceStore } from './presenceStore';
import { startPresenceSession } from './session';

// The host as the page sees it: only the idle command answers; the desktop's last input is at
// `lastInput` on the page's clock (null: never), or the command fails with `error`.
function desktop(state: { lastInput?: number | null; error?: string; answer?: unknown }) {
  const calls: string[] = [];
  const host = {
    invoke: vi.fn(async (name: string) => {
      calls.push(name);
      if (name !== 'system_idle_ms') throw `command ${name} not found`;
      if (state.error) throw state.error;
      if ('answer' in state) return state.answer;
      return state.lastInput == null ? performance.now() + 3_600_000 : performance.now() - state.lastInput;
    }),
    listen: vi.fn(async () => () => {}),
  };
  window.__ZEFRA_HOST__ = host as unknown as ZefraHost;
  return calls;
}

/** Runs a session from time 0 with nothing happening in the page; the away flag at `at` ms. */
async function awayAt(at: number): Promise<boolean> {
  const stop = startPresenceSession();
  await vi.advanceTimersByTimeAsync(at);
  const away = usePresenceStore.getState().autoAfk;
  stop();
  return away;
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval', 'setTimeout', 'clearTimeout', 'Date', 'performance'] });
  vi.spyOn(console, 'debug').mockImplementation(() => {});
  usePresenceStore.setState({ manualStatus: 'online', autoAfk: false });
  useSettingsStore.setState({ afkEnabled: true, afkMinutes: 1 });
});

afterEach(() => {
  delete window.__ZEFRA_HOST__;
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('away with the desktop idle time', () => {
  // One minute to away, checks every 15 s; the page itself sees no activity at all.
  it.each([
    ['input in another window 10 s before the check at 90 s', { lastInput: 80_000 }, 90_000, false],
    ['input in another window 59 s before the check at 120 s', { lastInput: 61_000 }, 120_000, false],
    ['the last input 60 s before the check at 120 s', { lastInput: 60_000 }, 120_000, true],
    ['no input on the desktop either', { lastInput: null }, 90_000, true],
    ['the command fails (no X display)', { error: 'system idle: no X display (DISPLAY is not set)' }, 90_000, true],
    ['the command answers no count', { answer: 'soon' }, 90_000, true],
    ['the command answers a negative count', { answer: -5_000 }, 90_000, true],
  ])('%s', async (_, state, at, away) => {
    desktop(state);
    expect(await awayAt(at)).toBe(away);
  });

  it('without the host the page alone decides: away after the minute, back on a key press', async () => {
    const stop = startPresenceSession();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(usePresenceStore.getState().autoAfk).toBe(true);
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'a' }));
    await vi.advanceTimersByTimeAsync(15_000);
    expect(usePresenceStore.getState().autoAfk).toBe(false);
    stop();
  });

  it('asks the host at each check, only while automatic away is on, and logs a failure once', async () => {
    const calls = desktop({ error: 'system idle: the X server has no screen-saver extension' });
    const stop = startPresenceSession();
    await vi.advanceTimersByTimeAsync(45_000);
    expect(calls).toEqual(['system_idle_ms', 'system_idle_ms', 'system_idle_ms']);
    expect(console.debug).toHaveBeenCalledTimes(1);
    expect(console.debug).toHaveBeenCalledWith(
      '[presence] system idle time not available:',
      'system idle: the X server has no screen-saver extension',
    );
    useSettingsStore.setState({ afkEnabled: false });
    await vi.advanceTimersByTimeAsync(60_000);
    expect(calls).toHaveLength(3);
    stop();
  });

  it('an answer arriving after the session ended changes nothing', async () => {
    let answer: (ms: number) => void = () => {};
    window.__ZEFRA_HOST__ = {
      invoke: vi.fn(() => new Promise((resolve) => (answer = resolve))),
      listen: vi.fn(async () => () => {}),
    } as unknown as ZefraHost;
    usePresenceStore.setState({ autoAfk: false });
    const stop = startPresenceSession();
    await vi.advanceTimersByTimeAsync(60_000);
    stop();
    answer(3_600_000);
    await vi.advanceTimersByTimeAsync(0);
    expect(usePresenceStore.getState().autoAfk).toBe(false);
  });
});

describe('the away detector with the desktop count', () => {
  it('takes the later of the page activity and the desktop input, never moving back', () => {
    const d = new AwayDetector(0);
    d.systemInput(100_000, 30_000); // desktop input at 70 s
    expect(d.away(129_999, true, 1)).toBe(false);
    expect(d.away(130_000, true, 1)).toBe(true);
    d.activity(140_000);
    d.systemInput(150_000, 100_000); // desktop input at 50 s: older than the page's
    expect(d.away(199_999, true, 1)).toBe(false);
    expect(d.away(200_000, true, 1)).toBe(true);
  });
});
