import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { appVersion, isHost, setWindowTitle } from './core/host';
import { hydrateSession, installUnauthorizedHandler, useAuthStore } from './core/stores/authStore';
import { api } from './core/api/catalogue';
import { App } from './app/App';
import './styles.css';

async function boot() {
  installUnauthorizedHandler();
  await hydrateSession();
  const { token, user } = useAuthStore.getState();
  if (token) {
    try {
      const fresh = await api.auth.me(token);
      if (!user || fresh.avatarUrl !== user.avatarUrl || fresh.username !== user.username) useAuthStore.getState().setUser(fresh);
    } catch (e) {
      console.error('[boot] /me refresh falló:', e);
    }
  }
  createRoot(document.getElementById('root')!).render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
  if (isHost()) {
    const version = await appVersion().catch(() => null);
    if (version) await setWindowTitle(`Zefra DoZA - ${version}`).catch(() => {});
  }
}

void boot();
