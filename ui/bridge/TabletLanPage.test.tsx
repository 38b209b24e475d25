import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ZefraHost } from '../core/host';
import { mount, type Mounted } from '../core/testing/mount';
import { TabletLanPage } from './TabletLanPage';
import type { BridgeAddresses, PairingInfo } from './pairing';

let view: Mounted;
let el: HTMLDivElement;
let info: PairingInfo;
let calls: [string, unknown][];
let failWith: Record<string, string>;
let addresses: BridgeAddresses;
let listeners: Map<string, (e: { event: string; payload: unknown }) => void>;
let unlistened: string[];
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
  addresses = { platform: 'linux', port: 48799, addresses: [{ interface: 'wlan0', address: '192.168.1.20', family: 'ipv4' }] };
  listeners = new Map();
  unlistened = [];
  window.__ZEFRA_HOST__ = {
    listen: vi.fn(async (event: string, handler: (e: { event: string; payload: unknown }) => void) => {
      listeners.set(event, handler);
      return () => {
        unlistened.push(event);
        listeners.delete(event);
      };
    }),
    invoke: vi.fn(async (name: string, args: unknown) => {
      calls.push([name, args]);
      if (failWith[name]) throw failWith[name];
      if (name === 'bridge_get_pairing_info') return structuredClone(info);
      if (name === 'bridge_addresses') return structuredClone(addresses);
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
  view = mount();
  el = view.host;
});
afterEach(() => {
  view.unmount();
  delete window.__ZEFRA_HOST__;
  vi.useRealTimers();
});

async function show() {
  view.render(<TabletLanPage />);
  expect(el.textContent).toBe('Cargando estado del bridge…');
  await flush();
}

describe('Tablet / LAN', () => {
  it('switching LAN on asks an intent, passes it on and shows the PIN with a countdown that reloads at its end', async () => {
    await show();
    expect(q('[data-lan-pin-card]')).toBeNull();
    act(() => el.querySelector<HTMLInputElement>('input[role="switch"]')!.click());
    await flush();
    const pairingCalls = calls.filter(([n]) => n !== 'bridge_addresses');
    expect(pairingCalls.map(([n]) => n)).toEqual(['bridge_get_pairing_info', 'bridge_request_lan_toggle_intent', 'bridge_set_lan_mode', 'bridge_get_pairing_info']);
    expect(pairingCalls[2][1]).toEqual({ enabled: true, intentToken: '42' });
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
    expect(calls.filter(([n]) => n !== 'bridge_addresses').slice(-3)).toEqual([['bridge_request_lan_toggle_intent', {}], ['bridge_rotate_pin', { intentToken: '42' }], ['bridge_get_pairing_info', {}]]);
    expect(q('[data-lan-pin]')!.textContent).toBe('555555');
  });

  it('lists paired devices and "Revocar" removes one; a failed command shows its error until the next action', async () => {
    info.paired_devices = [{ token: 'a'.repeat(32), paired_at: 1_700_000_000, label: 'Tablet de Ana' }, { token: 'b'.repeat(32), paired_at: 0, label: null }];
    await show();
    expect([...el.querySelectorAll('[data-lan-device]')].map((d) => d.firstElementChild!.firstChild!.textContent)).toEqual(['Tablet de Ana', 'Device sin nombre']);
    expect(el.textContent).toMatch(/Pareado \d\d\/\d\d\/\d{4}, \d\d:\d\d/);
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

  it('a PIN the host still holds for a fraction of a second after the countdown is shown as expired, and reloads follow until it is gone', async () => {
    info = { ...info, lan_mode: true, pin: '314159', pin_remaining_secs: 2 };
    await show();
    expect(q('[data-lan-countdown]')!.textContent).toBe('Expira en 2s');
    // The host rounds down: at the reload it still has the PIN, with 0 whole seconds left.
    info = { ...info, pin_remaining_secs: 0 };
    for (let i = 0; i < 2; i++) await act(async () => void vi.advanceTimersByTime(1000));
    await flush();
    const infoCalls = () => calls.filter(([n]) => n === 'bridge_get_pairing_info').length;
    expect(infoCalls()).toBe(2);
    expect(q('[data-lan-pin-card]')).toBeNull();
    expect(el.textContent).not.toContain('314159');
    expect(q('[data-lan-pin-expired]')!.textContent).toContain('PIN expirado');
    expect(button('Generar PIN nuevo')).toBeDefined();

    await act(async () => void vi.advanceTimersByTime(1000));
    await flush();
    expect(infoCalls()).toBe(3);
    info = { ...info, pin: null, pin_remaining_secs: null };
    await act(async () => void vi.advanceTimersByTime(1000));
    await flush();
    expect(infoCalls()).toBe(4);
    // Settled: no more reloads once the host says there is no PIN.
    for (let i = 0; i < 5; i++) await act(async () => void vi.advanceTimersByTime(1000));
    await flush();
    expect(infoCalls()).toBe(4);
    expect(q('[data-lan-pin-expired]')).not.toBeNull();

    act(() => button('Generar PIN nuevo').click());
    await flush();
    expect(q('[data-lan-pin]')!.textContent).toBe('555555');
    expect(q('[data-lan-countdown]')!.textContent).toBe('Expira en 60s');
  });

  it('a device pairing while the screen is open shows in the list at once; leaving the screen stops listening', async () => {
    info = { ...info, lan_mode: true, pin: '314159', pin_remaining_secs: 50 };
    await show();
    expect(el.querySelectorAll('[data-lan-device]')).toHaveLength(0);
    expect(listeners.has('bridge:paired')).toBe(true);
    info = { ...info, paired_devices: [{ token: 'c'.repeat(32), paired_at: 1_700_000_000, label: 'Tablet del living' }] };
    act(() => listeners.get('bridge:paired')!({ event: 'bridge:paired', payload: { label: 'Tablet del living', paired_at: 1_700_000_000 } }));
    await flush();
    expect([...el.querySelectorAll('[data-lan-device]')].map((d) => d.getAttribute('data-lan-device'))).toEqual(['Tablet del living']);
    expect(q('[data-lan-countdown]')!.textContent).toBe('Expira en 50s');
    view.unmount();
    expect(unlistened).toEqual(['bridge:paired']);
  });

  const addressCases: { name: string; given: BridgeAddresses; shown: string[]; port: string | null; instructions: string; codes: string[] }[] = [
    {
      name: 'linux, IPv4 and IPv6',
      given: { platform: 'linux', port: 48801, addresses: [{ interface: 'wlan0', address: '192.168.1.20', family: 'ipv4' }, { interface: 'eth0', address: '2001:db8::5', family: 'ipv6' }] },
      shown: ['192.168.1.20:48801', '[2001:db8::5]:48801'],
      port: 'Puerto del bridge: 48801',
      instructions: 'terminal',
      codes: ['ip -brief address'],
    },
    {
      name: 'windows',
      given: { platform: 'windows', port: 48799, addresses: [{ interface: 'Wi-Fi', address: '10.0.0.7', family: 'ipv4' }] },
      shown: ['10.0.0.7:48799'],
      port: 'Puerto del bridge: 48799',
      instructions: 'Para conocer la IP local: abre cmd y ejecuta ipconfig. Usa la dirección IPv4 de tu adaptador WiFi.',
      codes: ['cmd', 'ipconfig'],
    },
    {
      name: 'no network and no listener',
      given: { platform: 'linux', port: null, addresses: [] },
      shown: [],
      port: null,
      instructions: 'terminal',
      codes: ['ip -brief address'],
    },
  ];
  it.each(addressCases)('shows this PC\'s addresses with the port and the instructions of its system: $name', async ({ given, shown, port, instructions, codes }) => {
    addresses = given;
    info = { ...info, lan_mode: true, pin: '314159', pin_remaining_secs: 50 };
    await show();
    expect([...el.querySelectorAll('[data-lan-address]')].map((li) => li.querySelector('code')!.textContent)).toEqual(shown);
    expect(q('[data-lan-port]')?.textContent ?? null).toBe(port);
    expect(q('[data-lan-no-address]') !== null).toBe(shown.length === 0);
    expect(q('[data-lan-instructions]')!.textContent).toContain(instructions);
    expect([...q('[data-lan-instructions]')!.querySelectorAll('code')].map((c) => c.textContent)).toEqual(codes);
    if (given.platform !== 'windows') expect(el.textContent).not.toContain('ipconfig');
  });

  it('asks for the addresses only with LAN on, and says so when they cannot be read', async () => {
    await show();
    expect(q('[data-lan-addresses]')).toBeNull();
    expect(calls.some(([n]) => n === 'bridge_addresses')).toBe(false);
    failWith.bridge_addresses = 'getifaddrs failed';
    act(() => el.querySelector<HTMLInputElement>('input[role="switch"]')!.click());
    await flush();
    expect(q('[data-lan-address-error]')!.textContent).toContain('getifaddrs failed');
    expect(q('[data-lan-pin]')!.textContent).toBe('007123');
  });

  it('in a browser shows the empty state and says the bridge is only in the desktop app', async () => {
    delete window.__ZEFRA_HOST__;
    view.render(<TabletLanPage />);
    expect(q('[data-lan-web-notice]')).not.toBeNull();
    expect(el.textContent).toContain('Todavía no hay devices pareados.');
  });
});
