import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ZefraHost } from '../../core/host';
import { mountAsync, type Mounted } from '../../core/testing/mount';
import { useSettingsStore } from '../../core/stores/settingsStore';
import { OverlaySettingsPage } from './OverlaySettingsPage';

let view: Mounted;
let el: HTMLDivElement;
const row = (label: string) => el.querySelector(`[data-shortcut-row="${label}"]`)!;
const button = (scope: Element, text: string) => [...scope.querySelectorAll('button')].find((b) => b.textContent === text)!;
const TOGGLE = 'Abrir / cerrar overlay';

async function mount() {
  view = await mountAsync(<OverlaySettingsPage />);
  el = view.host;
}

function key(init: KeyboardEventInit) {
  const e = new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init });
  act(() => void document.body.dispatchEvent(e));
  return e;
}

beforeEach(() => {
  useSettingsStore.setState({ overlayToggleShortcut: 'CommandOrControl+Shift+O', overlayLockShortcut: 'CommandOrControl+Shift+L', overlayOpacity: 0.85 });
});
afterEach(() => {
  view.unmount();
  delete window.__ZEFRA_HOST__;
});

describe('overlay settings', () => {
  it('captures Ctrl+Shift+Numpad5 as CommandOrControl+Shift+5, waiting through lone modifiers', async () => {
    await mount();
    expect(row(TOGGLE).querySelector('kbd')!.textContent).toBe('Ctrl+Shift+O');
    act(() => button(row(TOGGLE), 'Cambiar').click());
    expect(button(row(TOGGLE), 'Presioná…')).toBeTruthy();
    key({ code: 'ControlLeft', key: 'Control', ctrlKey: true });
    key({ code: 'ShiftLeft', key: 'Shift', ctrlKey: true, shiftKey: true });
    expect(useSettingsStore.getState().overlayToggleShortcut).toBe('CommandOrControl+Shift+O');
    const e = key({ code: 'Numpad5', key: '5', ctrlKey: true, shiftKey: true });
    expect(e.defaultPrevented).toBe(true);
    expect(useSettingsStore.getState().overlayToggleShortcut).toBe('CommandOrControl+Shift+5');
    expect(row(TOGGLE).querySelector('kbd')!.textContent).toBe('Ctrl+Shift+5');
    // The capture ended: a later key changes nothing.
    key({ code: 'KeyK', key: 'k', ctrlKey: true });
    expect(useSettingsStore.getState().overlayToggleShortcut).toBe('CommandOrControl+Shift+5');
  });

  it('Escape ends the capture without a change', async () => {
    await mount();
    act(() => button(row(TOGGLE), 'Cambiar').click());
    key({ code: 'Escape', key: 'Escape' });
    expect(button(row(TOGGLE), 'Cambiar')).toBeTruthy();
    expect(useSettingsStore.getState().overlayToggleShortcut).toBe('CommandOrControl+Shift+O');
  });

  it('stores the opacity slider as a fraction', async () => {
    await mount();
    const slider = el.querySelector<HTMLInputElement>('[data-overlay-opacity]')!;
    expect(slider.value).toBe('85');
    act(() => {
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(slider, '40');
      slider.dispatchEvent(new Event('input', { bubbles: true }));
    });
    expect(useSettingsStore.getState().overlayOpacity).toBe(0.4);
    expect(el.textContent).toContain('40%');
  });

  it('in a browser says the overlay needs the desktop program and cannot be opened', async () => {
    await mount();
    expect(el.querySelector('[data-overlay-web-notice]')).not.toBeNull();
    expect(el.querySelector<HTMLButtonElement>('[data-overlay-toggle]')!.disabled).toBe(true);
  });

  it('in the desktop program the button opens the overlay window at 48,48', async () => {
    const create = vi.fn(async () => ({}));
    window.__ZEFRA_HOST__ = { windows: { getByLabel: vi.fn(async () => null), create } } as unknown as ZefraHost;
    await mount();
    expect(el.querySelector('[data-overlay-web-notice]')).toBeNull();
    await act(async () => el.querySelector<HTMLButtonElement>('[data-overlay-toggle]')!.click());
    expect(create).toHaveBeenCalledWith('overlay', expect.objectContaining({ x: 48, y: 48, width: 240, height: 280, transparent: true, focus: false }));
  });
});
