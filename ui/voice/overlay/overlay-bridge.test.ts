import { describe, expect, it, vi } from 'vitest';
import { createOverlayBridge } from './overlay-bridge';
import { EMPTY_OVERLAY_STATE, type OverlayConfig, type OverlayState } from './overlay-state';
import type { GlobalShortcutApi } from '../../core/host';

// The shell's shortcuts as a table; "taken" ones are refused as another program's.
function fakeShortcuts(taken: string[] = []) {
  const held = new Map<string, (a: string) => void>();
  const log: string[] = [];
  const api: GlobalShortcutApi = {
    register: vi.fn(async (a: string, h: (a: string) => void) => {
      log.push(`register ${a}`);
      if (taken.includes(a) || held.has(a)) throw `refused: ${a}`;
      held.set(a, h);
      return null;
    }),
    unregister: vi.fn(async (a: string) => {
      log.push(`unregister ${a}`);
      if (!held.delete(a)) throw `not registered: ${a}`;
      return null;
    }),
    isRegistered: vi.fn(async (a: string) => held.has(a)),
  };
  return { api, held, log, press: (a: string) => held.get(a)?.(a) };
}

function rig(opts: { open?: boolean; taken?: string[] } = {}) {
  let state: OverlayState = { ...EMPTY_OVERLAY_STATE };
  const config: OverlayConfig = { mode: 'all', opacity: 0.85, lockShortcut: 'CommandOrControl+Shift+L' };
  const emitted: [string, unknown][] = [];
  let open = opts.open ?? false;
  const shortcuts = fakeShortcuts(opts.taken);
  const windows = {
    isOpen: vi.fn(async () => open),
    open: vi.fn(async () => void (open = true)),
    toggle: vi.fn(async () => (open = !open)),
    close: vi.fn(async () => void (open = false)),
  };
  const bridge = createOverlayBridge({
    host: { emit: async (e: string, p?: unknown) => void emitted.push([e, p]) as never, listen: vi.fn() },
    shortcuts: shortcuts.api,
    windows,
    state: () => state,
    config: () => config,
  });
  return { bridge, emitted, shortcuts, windows, setState: (s: Partial<OverlayState>) => (state = { ...state, ...s }), isOpen: () => open };
}

const names = (emitted: [string, unknown][]) => emitted.map(([e]) => e);

describe('overlay bridge', () => {
  it('sends nothing until the overlay asks, then state and configuration, then only changes', () => {
    const r = rig();
    r.bridge.sendState();
    r.bridge.sendConfig();
    expect(r.emitted).toEqual([]);
    r.bridge.requested();
    expect(r.emitted).toEqual([
      ['overlay:state', EMPTY_OVERLAY_STATE],
      ['overlay:config', { mode: 'all', opacity: 0.85, lockShortcut: 'CommandOrControl+Shift+L' }],
    ]);
    r.bridge.sendState();
    expect(r.emitted).toHaveLength(2);
    r.setState({ inRoom: true });
    r.bridge.sendState();
    expect(r.emitted[2]).toEqual(['overlay:state', { ...EMPTY_OVERLAY_STATE, inRoom: true }]);
    // A reloaded overlay asks again and gets the same state once more.
    r.bridge.requested();
    expect(names(r.emitted).slice(3)).toEqual(['overlay:state', 'overlay:config']);
  });

  it('at mount feeds an overlay that is already open', async () => {
    const closed = rig();
    await closed.bridge.mount();
    expect(closed.bridge.live).toBe(false);
    const open = rig({ open: true });
    await open.bridge.mount();
    expect(open.bridge.live).toBe(true);
    expect(names(open.emitted)).toEqual(['overlay:state', 'overlay:config']);
  });

  it('the toggle shortcut opens and closes the overlay and the lock shortcut tells it to toggle its lock', async () => {
    const r = rig();
    await r.bridge.setShortcuts('CommandOrControl+Shift+O', 'CommandOrControl+Shift+L');
    expect([...r.shortcuts.held.keys()]).toEqual(['CommandOrControl+Shift+O', 'CommandOrControl+Shift+L']);
    r.shortcuts.press('CommandOrControl+Shift+O');
    await vi.waitFor(() => expect(r.bridge.live).toBe(true));
    expect(r.isOpen()).toBe(true);
    r.shortcuts.press('CommandOrControl+Shift+O');
    await vi.waitFor(() => expect(r.bridge.live).toBe(false));
    expect(r.isOpen()).toBe(false);
    r.shortcuts.press('CommandOrControl+Shift+L');
    await vi.waitFor(() => expect(names(r.emitted)).toEqual(['overlay:toggle-lock']));
  });

  it('changing a shortcut gives back the old ones first; a refused one stays inactive without harm', async () => {
    const r = rig({ taken: ['Alt+F4'] });
    const first = r.bridge.setShortcuts('CommandOrControl+Shift+O', 'CommandOrControl+Shift+L');
    const second = r.bridge.setShortcuts('Alt+F4', 'CommandOrControl+Shift+L');
    await Promise.all([first, second]);
    expect([...r.shortcuts.held.keys()]).toEqual(['CommandOrControl+Shift+L']);
    // Runs never overlap: the second starts by giving back what the first registered.
    expect(r.shortcuts.log).toEqual([
      'register CommandOrControl+Shift+O',
      'register CommandOrControl+Shift+L',
      'unregister CommandOrControl+Shift+O',
      'unregister CommandOrControl+Shift+L',
      'register Alt+F4',
      'register CommandOrControl+Shift+L',
    ]);
    await r.bridge.setShortcuts('', '');
    expect(r.shortcuts.held.size).toBe(0);
  });

  it('takes over a shortcut still registered from an earlier page load', async () => {
    const r = rig();
    await r.shortcuts.api.register('CommandOrControl+Shift+O', () => {});
    await r.bridge.setShortcuts('CommandOrControl+Shift+O', '');
    r.shortcuts.press('CommandOrControl+Shift+O');
    await vi.waitFor(() => expect(r.isOpen()).toBe(true));
  });
});
