import { useState } from 'react';
import { isHost } from '../host';

const DISMISS_KEY = 'zefra-web-banner-dismissed';

export function WebBanner() {
  const [dismissed, setDismissed] = useState(() => {
    try {
      return sessionStorage.getItem(DISMISS_KEY) === '1';
    } catch {
      return false;
    }
  });
  if (isHost() || dismissed) return null;
  return (
    <div className="web-banner" role="status">
      <span>Versión web · Para PTT global, overlay in-game y Stream Deck, descargá la app desktop</span>
      <button
        className="ghost"
        onClick={() => {
          try {
            sessionStorage.setItem(DISMISS_KEY, '1');
          } catch {
            /* hidden for this page only */
          }
          setDismissed(true);
        }}
      >
        Descartar
      </button>
    </div>
  );
}
