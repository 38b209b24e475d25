import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ZefraHost } from '../../core/host';
import { mountAsync, type Mounted } from '../../core/testing/mount';
import { OverlayView, OVERLAY_SIZE_KEY } from './OverlayView';
import { EMPTY_OVERLAY_STATE, type OverlayState } from './overlay-state';

function overlayHost() {
  const handlers = new Map<string, (e: { event: string; payload: unknown }) => void>();
  const emitted: string[] = [];
  const win = {
    label: 'overlay',
    close: vi.fn(async () => null),
    setTitle: vi.fn(async () => null),
    setSize: vi.fn(async () => null),
    setIgnoreCursorEvents: vi.fn(async () => null),
    startDragging: vi.fn(async () => null),
    onCloseRequested: vi.fn(async () => () => {}),
  };
  const host = {
    listen: vi.fn(async (event: string, h: (e: { event: string; payload: unknown }) => void) => {
      handlers.set(event, h);
      return () => handlers.delete(event);
    }),
    emit: vi.fn(async (event: string) => void emitted.push(event) as never),
    window: win,
  } as unknown as ZefraHost;
  const fire = (event: string, payload: unknown = null) => act(() => handlers.get(event)?.({ event, payload }));
  return { host, win, emitted, fire };
}

let view: Mounted;
let el: HTMLDivElement;
let rig: ReturnType<typeof overlayHost>;
const panel = () => el.querySelector<HTMLElement>('[data-overlay-panel]');
const state = (s: Partial<OverlayState>): OverlayState => ({ ...EMPTY_OVERLAY_STATE, ...s });
const member = (userId: string, speaking: boolean) => ({ userId, username: ` ${userId} `, avatarUrl: null, speaking });

async function mount() {
  view = await mountAsync(<OverlayView />);
  el = view.host;
  await vi.waitFor(() => expect(rig.emitted).toContain('overlay:request-state'));
}

beforeEach(() => {
  localStorage.clear();
  rig = overlayHost();
  window.__ZEFRA_HOST__ = rig.host;
});
afterEach(() => {
  view.unmount();
  delete window.__ZEFRA_HOST__;
  vi.useRealTimers();
});

describe('overlay window', () => {
  it('starts locked (click-through) with the saved configuration and asks for the state once listening', async () => {
    localStorage.setItem('zefra-settings', JSON.stringify({ state: { overlayMode: 'speaking', overlayOpacity: 0.5 }, version: 9 }));
    await mount();
    expect(rig.win.setIgnoreCursorEvents).toHaveBeenLastCalledWith(true);
    // Mode "speaking", locked, not in a room: nothing is drawn.
    expect(panel()).toBeNull();
  });

  it('in mode "speaking" a quiet room draws nothing until unlocked, which shows the drag handle', async () => {
    await mount();
    rig.fire('overlay:config', { mode: 'speaking', opacity: 0.85, lockShortcut: 'CommandOrControl+Shift+L' });
    rig.fire('overlay:state', state({ inRoom: true, roomName: 'Puente', members: [member('a', false)] }));
    expect(panel()).toBeNull();
    rig.fire('overlay:toggle-lock');
    expect(rig.win.setIgnoreCursorEvents).toHaveBeenLastCalledWith(false);
    const handle = el.querySelector('[data-overlay-handle]')!;
    expect(handle.textContent).toBe('⠿PuenteCtrl+Shift+L');
    act(() => handle.dispatchEvent(new MouseEvent('mousedown', { bubbles: true })));
    expect(rig.win.startDragging).toHaveBeenCalled();
    expect(el.querySelector('[data-overlay-quiet]')!.textContent).toBe('silencio');
    rig.fire('overlay:state', state({ inRoom: true, members: [member('a', true)] }));
    expect(el.querySelector('[data-overlay-member="a"]')!.getAttribute('data-speaking')).toBe('true');
  });

  it('shows "sin sala", whispers both ways, the own suffix, and the opacity on the pills', async () => {
    await mount();
    expect(el.querySelector('[data-overlay-quiet]')!.textContent).toBe('sin sala');
    rig.fire('overlay:state', state({
      inRoom: true, whisper: { fromUsername: 'Ana' }, outgoingWhisper: 'todas las salas',
      members: [{ ...member('me', false), isLocal: true }],
    }));
    expect(el.querySelector('[data-overlay-whisper="in"]')!.textContent).toBe('📢 Ana te whispea');
    expect(el.querySelector('[data-overlay-whisper="out"]')!.textContent).toBe('🔊 Whispeando a todas las salas');
    const pill = el.querySelector<HTMLElement>('[data-overlay-member="me"]')!;
    expect(pill.textContent).toBe('M me  ·tú');
    expect(pill.style.background).toBe('rgba(9, 9, 11, 0.85)');
    rig.fire('overlay:config', { mode: 'all', opacity: 0.4, lockShortcut: 'CommandOrControl+Shift+L' });
    expect(el.querySelector<HTMLElement>('[data-overlay-member="me"]')!.style.background).toBe('rgba(9, 9, 11, 0.4)');
  });

  it('restores the saved size, scales with the width and saves a new size 300 ms after the last resize', async () => {
    localStorage.setItem(OVERLAY_SIZE_KEY, JSON.stringify({ w: 440, h: 300 }));
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    view = await mountAsync(<OverlayView />);
    el = view.host;
    expect(rig.win.setSize).toHaveBeenCalledWith(440, 300);
    Object.assign(window, { innerWidth: 440, innerHeight: 300 });
    act(() => void window.dispatchEvent(new Event('resize')));
    expect(panel()!.style.transform).toBe('scale(2)');
    Object.assign(window, { innerWidth: 330, innerHeight: 200 });
    act(() => void window.dispatchEvent(new Event('resize')));
    act(() => void vi.advanceTimersByTime(299));
    expect(localStorage.getItem(OVERLAY_SIZE_KEY)).toBe('{"w":440,"h":300}');
    act(() => void vi.advanceTimersByTime(1));
    expect(localStorage.getItem(OVERLAY_SIZE_KEY)).toBe('{"w":330,"h":200}');
    expect(panel()!.style.transform).toBe('scale(1.5)');
  });
});
