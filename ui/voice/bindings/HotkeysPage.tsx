// Settings page "Atajos": push-to-talk and whisper bindings, and which rooms each whisper keybind
// speaks to.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useChannelStore } from '../../community/channels/channelStore';
import { useRoomNames } from '../../community/channels/rooms';
import { useAuthStore } from '../../core/stores/authStore';
import { bindingLabel, bindingsLabel, type Binding } from './binding';
import { useBindingStore, type CaptureTarget } from './bindingStore';
import { runCapture } from './capture';
import { useMatrixRoomsStore } from './matrixRooms';

const NO_ROOMS: never[] = [];

const sameTarget = (a: CaptureTarget | null, b: CaptureTarget) =>
  !!a && a.kind === b.kind && (a.kind !== 'keybind' || (b.kind === 'keybind' && a.id === b.id));

/** One capture at a time; leaving the page ends it without a binding. */
function useCapture() {
  const [target, setTarget] = useState<CaptureTarget | null>(null);
  const stopRef = useRef<(() => void) | null>(null);
  const end = useCallback(() => {
    stopRef.current?.();
    stopRef.current = null;
    setTarget(null);
    useBindingStore.getState().setCaptureActive(false);
  }, []);
  const start = useCallback(
    (t: CaptureTarget) => {
      stopRef.current?.();
      setTarget(t);
      useBindingStore.getState().setCaptureActive(true);
      stopRef.current = runCapture((binding) => {
        stopRef.current = null;
        if (binding) useBindingStore.getState().assign(t, binding);
        end();
      });
    },
    [end],
  );
  useEffect(() => end, [end]);
  return { target, start };
}

// A lone punctuation key (the default backtick) would be a speck at the cap's normal size.
const isSymbol = (label: string) => /^[^\p{L}\p{N}\s]$/u.test(label);
const SYMBOL_CAP: React.CSSProperties = { fontSize: 18, lineHeight: '18px', fontWeight: 700, minWidth: 22 };

function KeyCaps({ list, onRemove }: { list: Binding[]; onRemove(index: number): void }) {
  return (
    <>
      {list.map((b, i) => (
        <span key={`${i}-${bindingLabel(b)}`} className="keycap-item">
          <kbd className="keycap" data-symbol={isSymbol(bindingLabel(b)) || undefined} style={isSymbol(bindingLabel(b)) ? SYMBOL_CAP : undefined} title={bindingLabel(b) === '`' ? 'Tecla º/` (izquierda del 1)' : undefined}>
            {bindingLabel(b)}
          </kbd>
          <button className="ghost" title="Quitar este atajo" onClick={() => onRemove(i)}>
            ×
          </button>
        </span>
      ))}
    </>
  );
}

function BindingRow({ label, list, target, capture }: { label: string; list: 'ptt' | 'whisperAll'; target: CaptureTarget; capture: ReturnType<typeof useCapture> }) {
  const bindings = useBindingStore((s) => s.bindings[list]);
  const capturing = sameTarget(capture.target, target);
  return (
    <div className="row hotkey-row" data-binding-row={list}>
      <span className="hotkey-label">{label}</span>
      <span className="row keycaps">
        {bindings.length === 0 && !capturing && <i className="muted">Sin asignar</i>}
        <KeyCaps list={bindings} onRemove={(i) => useBindingStore.getState().removeBinding(list, i)} />
      </span>
      <button data-capture onClick={() => capture.start(target)} disabled={capturing}>
        {capturing ? 'Presioná…' : bindings.length === 0 ? 'Asignar' : '+ Añadir'}
      </button>
    </div>
  );
}

function WhisperMatrix({ capture }: { capture: ReturnType<typeof useCapture> }) {
  const { channels, selectedChannelId } = useChannelStore();
  const token = useAuthStore((s) => s.token);
  const { whisperKeybinds, whisperRooms } = useBindingStore((s) => s.bindings);
  const [chosen, setChosen] = useState<string | null>(() => selectedChannelId ?? channels[0]?.id ?? null);
  const channelId = chosen && channels.some((c) => c.id === chosen) ? chosen : (selectedChannelId ?? channels[0]?.id ?? null);
  const rooms = useMatrixRoomsStore((s) => (s.channelId === channelId ? s.rooms : NO_ROOMS));
  const names = useRoomNames();
  useEffect(() => {
    void useMatrixRoomsStore.getState().load(channelId, token);
  }, [channelId, token]);

  const addKeybind = () => capture.start({ kind: 'keybind', id: useBindingStore.getState().addKeybind() });
  const addButton = (
    <button data-add-keybind onClick={addKeybind}>
      + keybind
    </button>
  );

  let body;
  if (whisperKeybinds.length === 0)
    body = (
      <div className="row">
        <span className="muted">Todavía no tienes keybinds. Crea uno para empezar a mapear salas.</span>
        {addButton}
      </div>
    );
  else if (!channelId) body = <p className="muted">No estás en ningún servidor.</p>;
  else if (rooms.length === 0) body = <p className="muted">Este servidor no tiene salas todavía.</p>;
  else
    body = (
      <div className="whisper-matrix-wrap">
        <table className="whisper-matrix" data-whisper-matrix>
          <thead>
            <tr>
              <th>Sala \ Keybind</th>
              {whisperKeybinds.map((k) => {
                const t: CaptureTarget = { kind: 'keybind', id: k.id };
                const capturing = sameTarget(capture.target, t);
                return (
                  <th key={k.id} data-keybind={k.id}>
                    <div>{bindingsLabel(k.binding)}</div>
                    <div className="row" style={{ justifyContent: 'center', gap: 4 }}>
                      <button data-capture onClick={() => capture.start(t)} disabled={capturing}>
                        {capturing ? 'Escuchando…' : 'Cambiar'}
                      </button>
                      <button className="ghost" title="Eliminar keybind" onClick={() => useBindingStore.getState().removeKeybind(k.id)}>
                        ✕
                      </button>
                    </div>
                  </th>
                );
              })}
              <th>{addButton}</th>
            </tr>
          </thead>
          <tbody>
            {rooms.map((room) => (
              <tr key={room.id} data-matrix-room={room.id}>
                <td>{names[room.id] ?? room.name}</td>
                {whisperKeybinds.map((k) => (
                  <td key={k.id} style={{ textAlign: 'center' }}>
                    <input
                      type="checkbox"
                      aria-label={`${names[room.id] ?? room.name} · ${bindingsLabel(k.binding)}`}
                      checked={(whisperRooms[k.id] ?? []).includes(room.id)}
                      onChange={(e) => useBindingStore.getState().setWhisperRoom(k.id, room.id, e.target.checked)}
                    />
                  </td>
                ))}
                <td />
              </tr>
            ))}
          </tbody>
        </table>
      </div>
    );

  return (
    <div className="card" data-whisper-matrix-card>
      <h3>Whisper por sala — matriz</h3>
      <p className="muted">
        Cada <b>keybind</b> (columna) puede whispear a varias salas (filas) a la vez: marca las celdas para elegir a qué salas dispara. Los keybinds son
        globales (se reutilizan en todos los servidores); aquí eliges las salas de <i>este</i> servidor.
      </p>
      <select data-matrix-channel value={channelId ?? ''} onChange={(e) => setChosen(e.target.value)} disabled={channels.length === 0}>
        {channels.length === 0 ? (
          <option value="">Sin servidores</option>
        ) : (
          channels.map((c) => (
            <option key={c.id} value={c.id}>
              {c.name}
            </option>
          ))
        )}
      </select>
      {body}
    </div>
  );
}

export function HotkeysPage() {
  const capture = useCapture();
  return (
    <div data-hotkeys-page style={{ display: 'contents' }}>
      <div className="card">
        <h3>Cómo usar</h3>
        <p className="muted">
          Hacé click en <b>Cambiar</b> y presioná la tecla, botón de ratón o botón de gamepad que quieras asignar. <kbd className="keycap">Esc</kbd> cancela.
          Los atajos de teclado también funcionan cuando la app está en segundo plano (excepto gamepad y ratón).
        </p>
      </div>
      <div className="card">
        <h3>PTT y whisper</h3>
        <BindingRow label="Hablar (PTT)" list="ptt" target={{ kind: 'ptt' }} capture={capture} />
        <BindingRow label="Whisper a todas las salas" list="whisperAll" target={{ kind: 'whisperAll' }} capture={capture} />
      </div>
      <WhisperMatrix capture={capture} />
    </div>
  );
}
