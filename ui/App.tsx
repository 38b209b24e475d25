import { isHost } from './core/host';

// Placeholder root until the sign-in and channel screens land.
export function App() {
  return (
    <main style={{ fontFamily: 'system-ui, sans-serif', padding: 24 }}>
      <h1>Zefra DoZA</h1>
      {!isHost() && (
        <p role="status">Versión web · Para PTT global, overlay in-game y Stream Deck, descargá la app desktop</p>
      )}
    </main>
  );
}
