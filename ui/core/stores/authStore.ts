import { create } from 'zustand';
import { apiBaseUrl } from '../config';
import { invoke, isHost } from '../host';
import { setUnauthorizedHandler } from '../api/client';
import type { User } from '../api/types';

export const AUTH_KEY = 'zefra-auth';
export const WEB_TOKEN_KEY = 'zefra-auth-token-web';

export interface AuthState {
  token: string | null;
  user: User | null;
  setAuth(token: string, user: User): void;
  updateAuth(token: string, user: User): void;
  setUser(user: User): void;
  logout(): void;
}

function readStoredUser(): User | null {
  try {
    const parsed = JSON.parse(localStorage.getItem(AUTH_KEY) ?? 'null');
    const user = parsed?.state?.user;
    return user && typeof user === 'object' ? (user as User) : null;
  } catch {
    return null;
  }
}

function writeStoredUser(user: User | null): void {
  try {
    // Only the user record lives here; the token never goes to web storage inside the host.
    localStorage.setItem(AUTH_KEY, JSON.stringify({ state: { user }, version: 0 }));
  } catch {
    /* memory only */
  }
}

export async function persistToken(token: string | null): Promise<void> {
  if (isHost()) {
    try {
      if (token) await invoke('auth_token_set', { token });
      else await invoke('auth_token_clear');
    } catch (e) {
      console.error('[auth-store] keyring persist failed:', e);
    }
    return;
  }
  try {
    if (token) localStorage.setItem(WEB_TOKEN_KEY, token);
    else localStorage.removeItem(WEB_TOKEN_KEY);
  } catch {
    /* memory only */
  }
}

export const useAuthStore = create<AuthState>()((set, get) => ({
  token: null,
  user: readStoredUser(),
  setAuth(token, user) {
    set({ token, user });
    void persistToken(token);
  },
  updateAuth(token, user) {
    get().setAuth(token, user);
  },
  setUser(user) {
    set({ user });
  },
  logout() {
    const { token } = get();
    if (token) {
      // Fire and forget: the local sign-out happens whatever the service says.
      fetch(`${apiBaseUrl}/api/auth/logout`, { method: 'POST', headers: { Authorization: `Bearer ${token}` } }).catch(() => {});
    }
    set({ token: null, user: null });
    void persistToken(null);
  },
}));
export const authStore = useAuthStore;

let lastUser = useAuthStore.getState().user;
useAuthStore.subscribe((s) => {
  if (s.user !== lastUser) {
    lastUser = s.user;
    writeStoredUser(s.user);
  }
});

/** Restores the session at start; moves a token left in web storage by old releases out of it. */
export async function hydrateSession(): Promise<void> {
  try {
    let legacy: string | null = null;
    try {
      const raw = localStorage.getItem(AUTH_KEY);
      const parsed = raw ? JSON.parse(raw) : null;
      if (parsed?.state && typeof parsed.state.token === 'string' && parsed.state.token) {
        legacy = parsed.state.token;
        if (parsed.state.user) localStorage.setItem(AUTH_KEY, JSON.stringify({ state: { user: parsed.state.user }, version: 0 }));
      }
    } catch {
      /* unreadable: ignored */
    }

    let token: string | null = null;
    if (isHost()) {
      if (legacy) {
        await invoke('auth_token_set', { token: legacy }).catch(() => {});
        token = legacy;
      } else {
        token = await invoke<string | null>('auth_token_get').catch(() => null);
      }
    } else if (legacy) {
      token = legacy;
      localStorage.setItem(WEB_TOKEN_KEY, legacy);
    } else {
      token = localStorage.getItem(WEB_TOKEN_KEY);
    }

    if (token) useAuthStore.setState({ token, user: readStoredUser() ?? useAuthStore.getState().user });
  } catch (e) {
    console.error('[auth-store] hydration failed:', e);
  }
}

let forcedSignOut = false;

/** A rejected token signs the user out once per run; later 401s only reach their callers. */
export function installUnauthorizedHandler(): void {
  setUnauthorizedHandler(() => {
    if (forcedSignOut) return;
    forcedSignOut = true;
    console.warn('[auth] token rechazado por el server (401) — logout forzado');
    useAuthStore.getState().logout();
  });
}
