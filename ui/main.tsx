import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { appVersion, isHost, setWindowTitle, windowLabel } from './core/host';
import { hydrateSession, installUnauthorizedHandler, useAuthStore } from './core/stores/authStore';
import { api } from './core/api/catalogue';
import { OverlayView } from './voice/overlay/OverlayView';
import './styles.css';

// The overlay window runs this same document: it only restores the session and shows the overlay.
async function bootOverlay() {
  document.documentElement.classList.add('overlay-mode');
  await hydrateSession();
  createRoot(document.getElementById('root')!).render(
    <StrictMode>
      <OverlayView />
    </StrictMode>,
  );
}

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
  // Loaded here so the overlay window never registers the application's features.
  const { App } = await import('./app/App');
  (await import('./plugins/serverSync')).initPluginServerSync();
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

void (windowLabel() === 'overlay' ? bootOverlay() : boot());
