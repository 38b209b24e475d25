import { useSettingsStore } from '../stores/settingsStore';
import { Choice, Switch } from './controls';

export function ChatSection() {
  const s = useSettingsStore();
  return (
    <>
      <div className="card">
        <h3>Tamaño de la fuente</h3>
        {/* The end labels stand under the slider's ends, not at the card's. */}
        <div className="row" style={{ alignItems: 'flex-start' }}>
          <label htmlFor="chat-font-size" style={{ lineHeight: '20px' }}>Tamaño</label>
          <div style={{ display: 'flex', flexDirection: 'column', gap: 2, width: 280 }}>
            <input id="chat-font-size" type="range" min={11} max={20} step={1} value={s.chatFontSize} onChange={(e) => s.setChatFontSize(Number(e.target.value))} style={{ width: '100%', margin: 0 }} />
            <div className="row muted" style={{ justifyContent: 'space-between', fontSize: 12 }} data-font-size-ends>
              <span>11 — pequeño</span>
              <span>20 — grande</span>
            </div>
          </div>
          <span style={{ lineHeight: '20px' }}>{s.chatFontSize} px</span>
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
