import { useEffect } from 'react';
import { useConnectionStore } from './connection';

/** A notice across the window while the service cannot be reached; the page greys what is stale. */
export function ConnectionNotice() {
  const down = useConnectionStore((s) => s.state === 'down');
  useEffect(() => {
    document.documentElement.toggleAttribute('data-connection-down', down);
    return () => document.documentElement.removeAttribute('data-connection-down');
  }, [down]);
  if (!down) return null;
  return (
    <div className="connection-notice" role="status">
      Sin conexión con el servidor. Reconectando…
    </div>
  );
}
