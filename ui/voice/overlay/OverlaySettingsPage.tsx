// Settings › Overlay in-game: what the overlay shows, its opacity, opening it, and its shortcuts.
import { getHost, isHost } from '../../core/host';
import { useSettingsStore } from '../../core/stores/settingsStore';
import { Choice } from '../../core/settings/controls';
import { ShortcutCaptureRow } from './ShortcutCapture';
import { overlayWindowOps } from './overlay-window';

export function OverlaySettingsPage() {
  const s = useSettingsStore();
  const host = isHost();
  return (
    <>
      {!host && (
        <div className="card" role="note" data-overlay-web-notice>
          El overlay funciona solo en la aplicación de escritorio, no en el navegador.
        </div>
      )}
      <div className="card">
        <h3>Qué mostrar</h3>
        <Choice selected={s.overlayMode === 'speaking'} title="Solo quien habla" text="Aparecen solo los usuarios mientras hablan." onSelect={() => s.setOverlayMode('speaking')} />
        <Choice selected={s.overlayMode === 'all'} title="Todos los ocupantes" text="Lista permanente del canal, con anillo en quien habla." onSelect={() => s.setOverlayMode('all')} />
      </div>
      <div className="card">
        <h3>Opacidad del panel</h3>
        <label className="row">
          Transparencia
          <input
            type="range" min={20} max={100} step={5} data-overlay-opacity
            value={Math.round(s.overlayOpacity * 100)}
            onChange={(e) => s.setOverlayOpacity(Number(e.target.value) / 100)}
          />
          <span>{Math.round(s.overlayOpacity * 100)}%</span>
        </label>
        <p className="muted">Bajá la opacidad para que el overlay estorbe menos sobre el juego.</p>
      </div>
      <div className="card">
        <h3>Mostrar overlay</h3>
        <p>Abrí o cerrá la ventana del overlay. No necesitás tener un juego abierto: es una ventana flotante que se queda por encima de todo.</p>
        <div className="row" style={{ justifyContent: 'space-between', gap: 8 }}>
          <span>
            Ventana del overlay
            <br />
            <span className="muted">Arranca bloqueado (click-through: el ratón lo atraviesa). Usalo con el juego en modo ventana o ventana sin bordes.</span>
          </span>
          <button data-overlay-toggle disabled={!host} style={{ whiteSpace: 'nowrap', flexShrink: 0 }} onClick={() => void overlayWindowOps(getHost()).toggle()}>
            Abrir / cerrar
          </button>
        </div>
      </div>
      <div className="card">
        <h3>Atajos globales</h3>
        <ShortcutCaptureRow label="Abrir / cerrar overlay" value={s.overlayToggleShortcut} onChange={s.setOverlayToggleShortcut} />
        <ShortcutCaptureRow label="Bloquear / desbloquear (click-through)" value={s.overlayLockShortcut} onChange={s.setOverlayLockShortcut} />
        <p className="muted">Desbloqueado, el overlay se puede arrastrar para recolocarlo. Funcionan aunque la app esté en segundo plano.</p>
      </div>
    </>
  );
}
