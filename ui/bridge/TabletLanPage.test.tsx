import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ZefraHost } from '../core/host';
import { TabletLanPage } from './TabletLanPage';
import type { PairingInfo } from './pairing';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let el: HTMLDivElement;
let root: Root;
let info: PairingInfo;
let calls: [string, unknown][];
let failWith: Record<string, string>;
const q = (sel: string) => el.querySelector<HTMLElement>(sel);
const button = (text: string) => [...el.querySelectorAll('button')].find((b) => b.textContent === text)!;
const flush = () => act(async () => {
  for (let i = 0; i < 5; i++) await Promise.resolve();
});

beforeEach(async () => {
  vi.useFakeTimers();
  info = { lan_mode: false, pin: null, pin_remaining_secs: null, paired_devices: [] };
  calls = [];
  failWith = {};
  window.__ZEFRA_HOST__ = {
    invoke: vi.fn(async (name: string, args: unknown) => {
      calls.push([name, args]);
      if (failWith[name]) throw failWith[name];
      if (name === 'bridge_get_pairing_info') return structuredClone(info);
      if (name === 'bridge_request_lan_toggle_intent') return '42';
      if (name === 'bridge_set_lan_mode') {
        info = { ...info, lan_mode: (args as { enabled: boolean }).enabled, pin: '007123', pin_remaining_secs: 12 };
        return null;
      }
      if (name === 'bridge_rotate_pin') return (info = { ...info, pin: '555555', pin_remaining_secs: 60 }).pin;
      if (name === 'bridge_revoke_token') {
        info = { ...info, paired_devices: info.paired_devices.filter((d) => d.token !== (args as { token: string }).token) };
        return true;
      }
      return null;
    }),
  } as unknown as ZefraHost;
  el = document.createElement('div');
  document.body.appendChild(el);
  root = createRoot(el);
});
afterEach(() => {
  act(() => root.unmount());
  el.remove();
  delete window.__ZEFRA_HOST__;
  vi.useRealTimers();
});

async function mount() {
  act(() => root.render(<TabletLanPage />));
  expect(el.textContent).toBe('Cargando estado del bridge…');
  await flush();
}

describe('Tablet / LAN', () => {
  it('switching LAN on asks an intent, passes it on and shows the PIN with a countdown that reloads at its end', async () => {
    await mount();
    expect(q('[data-lan-pin-card]')).toBeNull();
    act(() => el.querySelector<HTMLInputElement>('input[role="switch"]')!.click());
    await flush();
    expect(calls.map(([n]) => n)).toEqual(['bridge_get_pairing_info', 'bridge_request_lan_toggle_intent', 'bridge_set_lan_mode', 'bridge_get_pairing_info']);
    expect(calls[2][1]).toEqual({ enabled: true, intentToken: '42' });
    expect(q('[data-lan-pin]')!.textContent).toBe('007123');
    expect(q('[data-lan-countdown]')!.textContent).toBe('Expira en 12s');
    expect(q('[data-lan-countdown]')!.style.color).toBe('rgb(245, 158, 11)');
    for (let i = 0; i < 2; i++) await act(async () => void vi.advanceTimersByTime(1000));
    expect(q('[data-lan-countdown]')!.textContent).toBe('Expira en 10s');
    expect(q('[data-lan-countdown]')!.style.color).toBe('rgb(239, 68, 68)');
    info = { ...info, pin: null, pin_remaining_secs: null };
    for (let i = 0; i < 10; i++) await act(async () => void vi.advanceTimersByTime(1000));
    await flush();
    expect(q('[data-lan-pin-card]')).toBeNull();
    expect(q('[data-lan-pin-expired]')).not.toBeNull();
    act(() => button('Generar PIN nuevo').click());
    await flush();
    expect(calls.slice(-3)).toEqual([['bridge_request_lan_toggle_intent', {}], ['bridge_rotate_pin', { intentToken: '42' }], ['bridge_get_pairing_info', {}]]);
    expect(q('[data-lan-pin]')!.textContent).toBe('555555');
  });

  it('lists paired devices and "Revocar" removes one; a failed command shows its error until the next action', async () => {
    info.paired_devices = [{ token: 'a'.repeat(32), paired_at: 1_700_000_000, label: 'Tablet de Ana' }, { token: 'b'.repeat(32), paired_at: 0, label: null }];
    await mount();
    expect([...el.querySelectorAll('[data-lan-device]')].map((d) => d.firstElementChild!.firstChild!.textContent)).toEqual(['Tablet de Ana', 'Device sin nombre']);
    expect(el.textContent).toContain(`Pareado ${new Date(1_700_000_000_000).toLocaleString()}`);
    act(() => q('[data-lan-device="Tablet de Ana"] button')!.click());
    await flush();
    expect(calls).toContainEqual(['bridge_revoke_token', { token: 'a'.repeat(32) }]);
    expect(el.querySelectorAll('[data-lan-device]')).toHaveLength(1);

    failWith.bridge_set_lan_mode = 'intent-expired';
    act(() => el.querySelector<HTMLInputElement>('input[role="switch"]')!.click());
    await flush();
    expect(q('[data-lan-error]')!.textContent).toBe('Error: intent-expired');
    delete failWith.bridge_set_lan_mode;
    act(() => el.querySelector<HTMLInputElement>('input[role="switch"]')!.click());
    await flush();
    expect(q('[data-lan-error]')).toBeNull();
  });

  it('in a browser shows the empty state and says the bridge is only in the desktop app', async () => {
    delete window.__ZEFRA_HOST__;
    act(() => root.render(<TabletLanPage />));
    expect(q('[data-lan-web-notice]')).not.toBeNull();
    expect(el.textContent).toContain('Todavía no hay devices pareados.');
  });
});
