import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { appVersion, isHost, setWindowTitle } from './core/host';
import { App } from './App';

async function boot() {
  if (isHost()) {
    const version = await appVersion().catch(() => null);
    if (version) await setWindowTitle(`Zefra DoZA - ${version}`).catch(() => {});
  }
}

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
void boot();
