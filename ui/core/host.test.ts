import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  appVersion,
  checkForUpdate,
  emit,
  getHost,
  installUpdate,
  invoke,
  isHost,
  listen,
  relaunchProgram,
  windowLabel,
  type ZefraHost,
} from './host';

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
    updater: { check: vi.fn(async () => ({ available: false, status: 'UPTODATE' }) as const), install: vi.fn(async () => null) },
    process: { relaunch: vi.fn(async () => null) },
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

describe('updater access', () => {
  it('rejects with "no host" outside the desktop program', async () => {
    await expect(checkForUpdate()).rejects.toBe('no host');
    await expect(installUpdate()).rejects.toBe('no host');
    await expect(relaunchProgram()).rejects.toBe('no host');
  });

  it.each([
    ['up to date', { available: false, status: 'UPTODATE' }, { available: false, status: 'UPTODATE' }],
    ['an update', { available: true, version: '0.49.0', date: '2025-01-02', body: 'notas' }, { available: true, version: '0.49.0', date: '2025-01-02', body: 'notas' }],
    ['an update without date or notes', { available: true, version: '0.49.0' }, { available: true, version: '0.49.0', date: null, body: null }],
  ])('passes on %s', async (_name, answer, expected) => {
    const host = fakeHost();
    host.updater.check = vi.fn(async () => answer as never);
    window.__ZEFRA_HOST__ = host;
    expect(await checkForUpdate()).toEqual(expected);
  });

  it.each([
    ['nothing', null],
    ['an update without a version', { available: true }],
    ['an empty version', { available: true, version: '' }],
    ['notes that are not text', { available: true, version: '0.49.0', body: 3 }],
    ['another status', { available: false, status: 'ERROR' }],
  ])('refuses %s as a check answer', async (_name, answer) => {
    const host = fakeHost();
    host.updater.check = vi.fn(async () => answer as never);
    window.__ZEFRA_HOST__ = host;
    await expect(checkForUpdate()).rejects.toBe(`updater check answered ${JSON.stringify(answer)}`);
  });

  it('keeps the host\'s error text and calls install and relaunch', async () => {
    const host = fakeHost();
    host.updater.check = vi.fn(async () => Promise.reject('platform key windows-x86_64 not found'));
    window.__ZEFRA_HOST__ = host;
    await expect(checkForUpdate()).rejects.toBe('platform key windows-x86_64 not found');
    await installUpdate();
    await relaunchProgram();
    expect(host.updater.install).toHaveBeenCalledTimes(1);
    expect(host.process.relaunch).toHaveBeenCalledTimes(1);
  });
});
