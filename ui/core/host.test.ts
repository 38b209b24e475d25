import { afterEach, describe, expect, it, vi } from 'vitest';
import { appVersion, emit, getHost, invoke, isHost, listen, windowLabel, type ZefraHost } from './host';

function fakeHost(): ZefraHost {
  const win = {
    label: 'main',
    close: vi.fn(async () => null),
    setTitle: vi.fn(async () => null),
    setSize: vi.fn(async () => null),
    setIgnoreCursorEvents: vi.fn(async () => null),
    startDragging: vi.fn(async () => null),
    onCloseRequested: vi.fn(async () => () => {}),
  };
  return {
    invoke: vi.fn(async (name: string) => {
      if (name === 'auth_token_get') return 'tok';
      throw `command ${name} not found`;
    }) as ZefraHost['invoke'],
    listen: vi.fn(async () => () => {}),
    emit: vi.fn(async () => null),
    app: { getVersion: vi.fn(async () => '0.48.0') },
    window: win,
    globalShortcut: { register: vi.fn(), unregister: vi.fn(), isRegistered: vi.fn() },
    windows: { create: vi.fn(), getByLabel: vi.fn() },
  };
}

afterEach(() => {
  delete window.__ZEFRA_HOST__;
});

describe('host access', () => {
  it('without the host nothing is invoked and host-only answers are empty', async () => {
    expect(isHost()).toBe(false);
    expect(getHost()).toBeNull();
    await expect(invoke('auth_token_get')).rejects.toBe('no host');
    expect(windowLabel()).toBeNull();
    expect(await appVersion()).toBeNull();
    const stop = await listen('x', () => {});
    expect(typeof stop).toBe('function');
    await emit('x', 1);
  });

  it('with the host, calls go through and errors keep their text', async () => {
    const host = fakeHost();
    window.__ZEFRA_HOST__ = host;
    expect(isHost()).toBe(true);
    expect(windowLabel()).toBe('main');
    await expect(invoke('auth_token_get')).resolves.toBe('tok');
    expect(host.invoke).toHaveBeenCalledWith('auth_token_get', {});
    await expect(invoke('Auth_Token_Get')).rejects.toBe('command Auth_Token_Get not found');
    await emit('overlay:request-state');
    expect(host.emit).toHaveBeenCalledWith('overlay:request-state', null);
    expect(await appVersion()).toBe('0.48.0');
  });
});
