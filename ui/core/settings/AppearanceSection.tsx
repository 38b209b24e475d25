import { useRef, useState } from 'react';
import { useSettingsStore } from '../stores/settingsStore';
import { backgroundJpeg } from '../imaging';
import { ImageFileInput } from '../ui/ImageFileInput';
import { Switch } from './controls';

export function AppearanceSection() {
  const s = useSettingsStore();
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const [url, setUrl] = useState('');
  const fileRef = useRef<HTMLInputElement>(null);
  return (
    <>
      <div className="card">
        <h3>Efectos visuales</h3>
        <Switch label="Glassmorphism" checked={s.glassEnabled} onChange={s.setGlassEnabled} />
        <Switch label="Dock siempre visible" checked={s.dockPinned} onChange={s.setDockPinned} />
      </div>
      <div className="card">
        <h3>Opacidad de módulos</h3>
        <label className="row">
          Fondo de los módulos
          <input type="range" min={30} max={95} step={1} value={s.moduleOpacity} onChange={(e) => s.setModuleOpacity(Number(e.target.value))} />
          <span>{s.moduleOpacity} %</span>
        </label>
      </div>
      <div className="card">
        <h3>Fondo del canvas</h3>
        <div className="row">
          <button disabled={busy} onClick={() => fileRef.current?.click()}>
            {busy ? 'Procesando…' : 'Elegir archivo'}
          </button>
          <span className="muted">JPG, PNG o WebP. Se comprime automáticamente.</span>
          <ImageFileInput
            ref={fileRef}
            onFile={async (f) => {
              setError('');
              setBusy(true);
              try {
                s.setCanvasBackgroundUrl(await backgroundJpeg(f));
              } catch (err) {
                setError(err instanceof Error ? err.message : 'No se pudo procesar la imagen');
              } finally {
                setBusy(false);
              }
            }}
          />
        </div>
        <div className="row">
          <input style={{ flex: 1 }} placeholder="O pegá una URL externa…" value={url} onChange={(e) => setUrl(e.target.value)} />
          <button
            onClick={() => {
              if (url.trim()) s.setCanvasBackgroundUrl(url.trim());
            }}
          >
            Aplicar
          </button>
        </div>
        {error && <div className="err">{error}</div>}
        {s.canvasBackgroundUrl && (
          <div className="row">
            <div style={{ width: 160, height: 90, backgroundImage: `url("${s.canvasBackgroundUrl.replace(/"/g, '%22')}")`, backgroundSize: 'cover', borderRadius: 6 }} />
            <button onClick={() => s.setCanvasBackgroundUrl(null)}>Quitar fondo</button>
          </div>
        )}
        <label className="row">
          Oscurecer fondo
          <input type="range" min={0} max={80} step={1} value={s.canvasBackgroundDim} onChange={(e) => s.setCanvasBackgroundDim(Number(e.target.value))} />
          <span>{s.canvasBackgroundDim} %</span>
        </label>
      </div>
    </>
  );
}
