import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ZefraHost } from '../host';

const user = { id: 'u1', username: 'piloto', avatarUrl: null };

function fakeHost(keyring: { token: string | null; failGet?: boolean; failSet?: boolean }) {
  const invoke = vi.fn(async (name: string, args?: { token?: string }) => {
    if (name === 'auth_token_get') {
      if (keyring.failGet) throw 'keyring get: locked';
      return keyring.token;
    }
    if (name === 'auth_token_set') {
      if (keyring.failSet) throw 'keyring set: locked';
      keyring.token = args!.token!;
      return null;
    }
    if (name === 'auth_token_clear') {
      keyring.token = null;
      return null;
    }
    throw `command ${name} not found`;
  });
  window.__ZEFRA_HOST__ = { invoke } as unknown as ZefraHost;
  return invoke;
}

async function load() {
  vi.resetModules();
  return import('./authStore');
}

const flush = () => new Promise((r) => setTimeout(r, 0));

let fetchCalls: { url: string; init: RequestInit }[];
beforeEach(() => {
  localStorage.clear();
  fetchCalls = [];
  vi.stubGlobal('fetch', async (url: string, init: RequestInit) => {
    fetchCalls.push({ url, init });
    return new Response(JSON.stringify({ error: 'Token inválido' }), { status: 401 });
  });
});
afterEach(() => {
  delete window.__ZEFRA_HOST__;
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('hydrateSession', () => {
  it.each([
    ['in the host', true],
    ['in a browser', false],
  ])('moves a legacy token out of "zefra-auth" %s', async (_l, host) => {
    const keyring = { token: null as string | null };
    if (host) fakeHost(keyring);
    localStorage.setItem('zefra-auth', JSON.stringify({ state: { token: 'old-tok', user }, version: 0 }));
    const m = await load();
    await m.hydrateSession();
    expect(m.useAuthStore.getState()).toMatchObject({ token: 'old-tok', user });
    expect(JSON.parse(localStorage.getItem('zefra-auth')!)).toEqual({ state: { user }, version: 0 });
    if (host) {
      expect(keyring.token).toBe('old-tok');
      expect(localStorage.getItem('zefra-auth-token-web')).toBeNull();
    } else {
      expect(localStorage.getItem('zefra-auth-token-web')).toBe('old-tok');
    }
  });

  it('restores a legacy token without a user and leaves "zefra-auth" untouched', async () => {
    const raw = JSON.stringify({ state: { token: 'old-tok' }, version: 0 });
    localStorage.setItem('zefra-auth', raw);
    const m = await load();
    await m.hydrateSession();
    expect(m.useAuthStore.getState().token).toBe('old-tok');
    expect(localStorage.getItem('zefra-auth')).toBe(raw);
  });

  it.each([
    ['token in the keyring', { token: 'kr-tok' }, 'kr-tok'],
    ['empty keyring', { token: null }, null],
    ['keyring read failing', { token: 'kr-tok', failGet: true }, null],
  ])('inside the host: %s', async (_l, keyring, expected) => {
    fakeHost(keyring);
    localStorage.setItem('zefra-auth', JSON.stringify({ state: { user }, version: 0 }));
    localStorage.setItem('zefra-auth-token-web', 'web-tok'); // never read inside the host
    const m = await load();
    await m.hydrateSession();
    expect(m.useAuthStore.getState().token).toBe(expected);
    expect(m.useAuthStore.getState().user).toEqual(user);
  });

  it('in a browser reads the web token key and survives unreadable "zefra-auth"', async () => {
    localStorage.setItem('zefra-auth', '{oops');
    localStorage.setItem('zefra-auth-token-web', 'web-tok');
    const m = await load();
    await m.hydrateSession();
    expect(m.useAuthStore.getState().token).toBe('web-tok');
  });
});

describe('session operations', () => {
  it('keeps the token out of web storage inside the host and logs a failing keyring write', async () => {
    const keyring = { token: null as string | null, failSet: true };
    fakeHost(keyring);
    const err = vi.spyOn(console, 'error').mockImplementation(() => {});
    const m = await load();
    m.useAuthStore.getState().setAuth('new-tok', user);
    await flush();
    expect(m.useAuthStore.getState().token).toBe('new-tok');
    expect(err).toHaveBeenCalledWith('[auth-store] keyring persist failed:', 'keyring set: locked');
    expect(localStorage.getItem('zefra-auth')).not.toContain('new-tok');
    expect(JSON.parse(localStorage.getItem('zefra-auth')!)).toEqual({ state: { user }, version: 0 });
  });

  it('a profile answer with a new token replaces the stored one', async () => {
    const keyring = { token: 'a' as string | null };
    fakeHost(keyring);
    const m = await load();
    m.useAuthStore.getState().setAuth('a', user);
    m.useAuthStore.getState().updateAuth('b', { ...user, username: 'nuevo' });
    await flush();
    expect(keyring.token).toBe('b');
  });

  it('logout posts to the service, clears both fields and the stored token', async () => {
    const keyring = { token: 'a' as string | null };
    const invoke = fakeHost(keyring);
    const m = await load();
    m.useAuthStore.getState().setAuth('a', user);
    m.useAuthStore.getState().logout();
    await flush();
    expect(m.useAuthStore.getState()).toMatchObject({ token: null, user: null });
    expect(keyring.token).toBeNull();
    expect(invoke).toHaveBeenCalledWith('auth_token_clear', {});
    expect(fetchCalls).toHaveLength(1);
    expect(fetchCalls[0].url).toMatch(/\/api\/auth\/logout$/);
    expect(fetchCalls[0].init).toMatchObject({ method: 'POST', headers: { Authorization: 'Bearer a' } });
  });

  it('two 401 answers in a row sign out once with one warning', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const m = await load();
    const { apiRequest } = await import('../api/client');
    m.installUnauthorizedHandler();
    m.useAuthStore.getState().setAuth('tok', user);
    await apiRequest('/api/auth/me', {}, 'tok').catch(() => {});
    m.useAuthStore.getState().setAuth('tok2', user);
    await apiRequest('/api/auth/me', {}, 'tok2').catch(() => {});
    expect(warn).toHaveBeenCalledTimes(1);
    expect(warn).toHaveBeenCalledWith('[auth] token rechazado por el server (401) — logout forzado');
    // The second 401 did not sign the user out again.
    expect(m.useAuthStore.getState().token).toBe('tok2');
    expect(fetchCalls.filter((c) => c.url.endsWith('/api/auth/logout'))).toHaveLength(1);
  });
});
