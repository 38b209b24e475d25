import { useRef, useState, type ReactNode } from 'react';
import { useSettingsStore } from '../stores/settingsStore';
import { usePageStore } from '../stores/pageStore';
import { backgroundJpeg } from '../imaging';
import { AudioSettingsPage } from '../../voice/AudioSettingsPage';
import { ImageFileInput } from '../ui/ImageFileInput';

interface Section {
  group: string;
  key: string;
  label: string;
  title: string;
  description: string;
  render(): ReactNode;
}

function Choice({ selected, title, text, onSelect }: { selected: boolean; title: string; text: string; onSelect(): void }) {
  return (
    <label className={`choice${selected ? ' sel' : ''}`}>
      <input type="radio" checked={selected} onChange={onSelect} />
      <span>
        <b>{title}</b>
        <br />
        <span className="muted">{text}</span>
      </span>
    </label>
  );
}

function Switch({ label, text, checked, onChange }: { label: string; text?: string; checked: boolean; onChange(v: boolean): void }) {
  return (
    <label className="row" style={{ alignItems: 'flex-start' }}>
      <input type="checkbox" role="switch" checked={checked} onChange={(e) => onChange(e.target.checked)} />
      <span>
        {label}
        {text && (
          <>
            <br />
            <span className="muted">{text}</span>
          </>
        )}
      </span>
    </label>
  );
}

function ChatSection() {
  const s = useSettingsStore();
  return (
    <>
      <div className="card">
        <h3>Tamaño de la fuente</h3>
        <label className="row">
          Tamaño
          <input type="range" min={11} max={20} step={1} value={s.chatFontSize} onChange={(e) => s.setChatFontSize(Number(e.target.value))} />
          <span>{s.chatFontSize} px</span>
        </label>
        <div className="row muted" style={{ justifyContent: 'space-between', fontSize: 12 }}>
          <span>11 — pequeño</span>
          <span>20 — grande</span>
        </div>
        <div style={{ fontSize: s.chatFontSize }}>
          <b>Zefra</b> Hola, esto es un ejemplo de mensaje.
        </div>
      </div>
      <div className="card">
        <h3>Densidad de los mensajes</h3>
        <Choice selected={s.chatDensity === 'comfortable'} title="Cómodo" text="Más aire entre mensajes, avatar grande. Por defecto." onSelect={() => s.setChatDensity('comfortable')} />
        <Choice selected={s.chatDensity === 'compact'} title="Compacto" text="Mensajes más pegados, avatar más pequeño. Más texto en pantalla." onSelect={() => s.setChatDensity('compact')} />
      </div>
      <div className="card">
        <h3>Cuándo mostrar la hora</h3>
        <Choice selected={s.chatTimeMode === 'always'} title="Siempre" text="Junto al nombre, fija." onSelect={() => s.setChatTimeMode('always')} />
        <Choice selected={s.chatTimeMode === 'hover'} title="Al pasar el ratón" text="Aparece sobre el mensaje." onSelect={() => s.setChatTimeMode('hover')} />
        <Choice selected={s.chatTimeMode === 'never'} title="Nunca" text="Más espacio horizontal." onSelect={() => s.setChatTimeMode('never')} />
      </div>
      <div className="card">
        <h3>Mostrar avatares</h3>
        <Switch
          label="Visibilidad de avatares"
          text="Si lo desactivás, los mensajes ganan ancho — útil en chats estrechos o si preferís un estilo más sobrio."
          checked={s.chatShowAvatars}
          onChange={s.setChatShowAvatars}
        />
      </div>
    </>
  );
}

function CanvasSection() {
  const s = useSettingsStore();
  return (
    <div className="card">
      <h3>Snap to grid</h3>
      <Switch label="Alinear a cuadrícula" text="Los módulos se alinean a una cuadrícula al moverlos o redimensionarlos." checked={s.snapToGrid} onChange={s.setSnapToGrid} />
      <label className="row">
        Tamaño de celda
        <input type="range" min={10} max={80} step={10} value={s.gridSize} onChange={(e) => s.setGridSize(Number(e.target.value))} />
        <span>{s.gridSize} px</span>
      </label>
    </div>
  );
}

function AppearanceSection() {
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

// Only the sections whose features exist are listed; the others arrive with those features.
const SECTIONS: Section[] = [
  { group: 'Apariencia', key: 'chat', label: 'Chat', title: 'Chat', description: 'Apariencia y comportamiento del chat.', render: () => <ChatSection /> },
  { group: 'Apariencia', key: 'canvas', label: 'Canvas', title: 'Canvas', description: 'Comportamiento del lienzo de módulos.', render: () => <CanvasSection /> },
  { group: 'Apariencia', key: 'appearance', label: 'Apariencia', title: 'Apariencia', description: 'Efectos visuales del Dock y las barras flotantes.', render: () => <AppearanceSection /> },
  { group: 'Voz', key: 'audio', label: 'Audio', title: 'Audio', description: 'Dispositivos de entrada y salida, supresor de ruido y noise gate.', render: () => <AudioSettingsPage /> },
];

export function SettingsScreen() {
  const [key, setKey] = useState(SECTIONS[0].key);
  const section = SECTIONS.find((s) => s.key === key)!;
  const groups = [...new Set(SECTIONS.map((s) => s.group))];
  return (
    <div className="page" data-page="settings">
      <div className="page-head">
        <button onClick={() => usePageStore.getState().setPage('main')}>Volver</button>
        <span className="muted">
          Ajustes · <b>{section.label}</b>
        </span>
      </div>
      <div className="settings">
        <nav>
          {groups.map((g) => (
            <div key={g}>
              <div className="group">{g}</div>
              {SECTIONS.filter((s) => s.group === g).map((s) => (
                <button key={s.key} className={s.key === key ? 'sel' : ''} onClick={() => setKey(s.key)}>
                  {s.label}
                </button>
              ))}
            </div>
          ))}
        </nav>
        <div className="page-body" style={{ flex: 1 }}>
          <div>
            <h2 style={{ margin: 0 }}>{section.title}</h2>
            <p className="muted">{section.description}</p>
          </div>
          {section.render()}
        </div>
      </div>
    </div>
  );
}
