// "VU-Durozodu Div": one root room drawn as its ship, its child rooms as crew slots with callout
// lines to points on the ship. The owner saves the room's ship and view, and in edit mode places,
// renames, adds and deletes slots; places are kept on this computer.
import { Fragment, useEffect, useRef, useState } from 'react';
import { useShallow } from 'zustand/react/shallow';
import type { Room } from '../../core/api/types';
import type { ModuleContentProps } from '../../core/layout/registry';
import { useLayoutStore } from '../../core/layout/layoutStore';
import { confirmInApp } from '../../core/ui/confirm';
import { useChannelStore } from '../../community/channels/channelStore';
import { useRoomNames } from '../../community/channels/rooms';
import { DEFAULT_MODEL_ID, defaultView, modelLabel, SHIP_MODELS, shipModel, type ShipView } from '../../community/fleet/shipCatalog';
import { joinFromList } from '../room-membership';
import { useVoiceStore } from '../voiceStore';
import { BoardScope, type BoardChannel } from './BoardScope';
import { channelRooms, childRooms, displayName, rootRooms } from './board-rooms';
import { movedBeyondThreshold, trackPointer } from './drag';
import { movedFraction, slotPosition, type SlotPos } from './ops-geometry';
import { crewColour, roomColour } from './palette';
import { ShipPicture } from './ShipPicture';
import { useCrew } from './use-crew';
import { isWhisperTarget } from './whisper-marks';
import './boards.css';

export const SAVE_FAILED_TEXT = 'No se pudo guardar la configuración';
const VIEW_TITLES: Record<ShipView, string> = { top: 'Vista cenital', side: 'Vista lateral' };
const VIEW_LABELS: Record<ShipView, string> = { top: 'Top', side: 'Side' };

export function TacticalOpsModule({ module }: ModuleContentProps) {
  return <BoardScope module={module}>{(scope) => <TacticalOps {...scope} />}</BoardScope>;
}

/** The model and view the room has saved, with their defaults. */
export const savedTactical = (room: Pick<Room, 'tactical_ship_id' | 'tactical_view_mode'>) => ({
  model: room.tactical_ship_id ?? DEFAULT_MODEL_ID,
  view: (room.tactical_view_mode ?? 'top') as ShipView,
});

export function TacticalOps({ channelId, isOwner }: BoardChannel) {
  const allRooms = useChannelStore((s) => s.rooms);
  const rooms = channelRooms(allRooms, channelId);
  const roots = rootRooms(rooms);
  const names = useRoomNames();
  const [rootChoice, setRootChoice] = useState<string | null>(null);
  const root = roots.find((r) => r.id === rootChoice) ?? roots[0];
  if (!root) return <div className="board-empty muted">No hay salas en este canal. Crea una sala raíz primero desde el panel lateral.</div>;
  return (
    <OpsRoom
      key={root.id}
      channelId={channelId}
      isOwner={isOwner}
      root={root}
      roots={roots}
      slots={childRooms(rooms, root.id)}
      allRooms={rooms}
      names={names}
      onRoot={(id) => {
        setRootChoice(id);
        useLayoutStore.getState().setTacticalOpsEditMode(false);
      }}
    />
  );
}

interface RoomProps {
  channelId: string;
  isOwner: boolean;
  root: Room;
  roots: Room[];
  slots: Room[];
  allRooms: Room[];
  names: Record<string, string>;
  onRoot(id: string): void;
}

type Drag = { slotId: string; part: 'card' | 'callout'; pos: SlotPos };

function OpsRoom({ channelId, isOwner, root, roots, slots, allRooms, names, onRoot }: RoomProps) {
  const saved = savedTactical(root);
  // The choice is the room's saved one until the user picks another; it is sent only by saving.
  const [choice, setChoice] = useState<{ model: string; view: ShipView } | null>(null);
  const chosen = choice ?? saved;
  const dirty = chosen.model !== saved.model || chosen.view !== saved.view;
  const [saving, setSaving] = useState(false);
  const [failed, setFailed] = useState(false);
  const edit = useLayoutStore((s) => s.tacticalOpsEditMode) && isOwner;
  const positions = useLayoutStore((s) => s.tacticalOpsPositions);
  const area = useRef<HTMLDivElement>(null);
  const [drag, setDrag] = useState<Drag | null>(null);
  const currentRoomId = useVoiceStore((s) => s.currentRoomId);
  const whisper = useVoiceStore(useShallow((s) => ({ whisperTarget: s.whisperTarget, whisperAllActive: s.whisperAllActive, whisperAllRoomIds: s.whisperAllRoomIds })));
  const crew = useCrew();
  const model = shipModel(chosen.model);
  const savedModel = root.tactical_ship_id ? shipModel(root.tactical_ship_id) : undefined;
  const rootName = displayName(names, root);

  const pickModel = (id: string) => {
    const m = shipModel(id);
    setChoice({ model: id, view: m && m.views.includes(chosen.view) ? chosen.view : defaultView(id) });
    setFailed(false);
  };
  const save = async () => {
    setSaving(true);
    setFailed(false);
    try {
      await useChannelStore.getState().updateRoomTactical(root.id, channelId, { tacticalShipId: chosen.model, tacticalViewMode: chosen.view });
      setChoice(null);
    } catch {
      setFailed(true);
    } finally {
      setSaving(false);
    }
  };
  const addSlot = () => void useChannelStore.getState().createRoom(channelId, 'Nuevo slot', root.id).catch(() => {});

  const place = (slot: Room, i: number): SlotPos =>
    drag && drag.slotId === slot.id ? drag.pos : slotPosition(positions, root.id, slot.id, i, slots.length);

  const beginDrag = (slot: Room, i: number, part: Drag['part'], e: React.PointerEvent) => {
    if (!edit || e.button !== 0) return;
    e.stopPropagation();
    const box = area.current?.getBoundingClientRect();
    const size = { width: box?.width ?? 0, height: box?.height ?? 0 };
    const start = place(slot, i);
    const moved = (dx: number, dy: number): SlotPos => {
      if (part === 'card') return { ...start, ...movedFraction(start, dx, dy, size) };
      const p = movedFraction({ x: start.calloutX, y: start.calloutY }, dx, dy, size);
      return { ...start, calloutX: p.x, calloutY: p.y };
    };
    trackPointer(
      e,
      (dx, dy) => movedBeyondThreshold(dx, dy) && setDrag({ slotId: slot.id, part, pos: moved(dx, dy) }),
      (dx, dy) => {
        setDrag(null);
        if (movedBeyondThreshold(dx, dy)) useLayoutStore.getState().setTacticalOpsPosition(root.id, slot.id, { mode: 'manual', pos: moved(dx, dy) });
      },
    );
  };

  return (
    <div className="ops">
      <div className="board-head">
        <b className="ops-title">VU-DUROZODU DIV</b>
        <select aria-label="Sala" value={root.id} onChange={(e) => onRoot(e.target.value)}>
          {roots.map((r) => (
            <option key={r.id} value={r.id}>
              {displayName(names, r)}
            </option>
          ))}
        </select>
        <select aria-label="Nave" title="Nave asignada — pendiente hasta guardar" value={chosen.model} onChange={(e) => pickModel(e.target.value)}>
          {SHIP_MODELS.map((m) => (
            <option key={m.id} value={m.id}>
              {modelLabel(m)}
            </option>
          ))}
          {!model && <option value={chosen.model}>{chosen.model}</option>}
        </select>
        <span className="board-seg" role="group">
          {(model?.views ?? []).map((v) => (
            <button key={v} title={VIEW_TITLES[v]} className={chosen.view === v ? 'on' : ''} onClick={() => setChoice({ model: chosen.model, view: v })}>
              {VIEW_LABELS[v]}
            </button>
          ))}
        </span>
        {root.tactical_ship_id && <span className="muted" data-saved-model>{savedModel ? modelLabel(savedModel) : root.tactical_ship_id}</span>}
        {isOwner && (
          <span className="ops-owner">
            <button className={edit ? 'on' : ''} onClick={() => useLayoutStore.getState().setTacticalOpsEditMode(!edit)}>
              {edit ? '✓ Editando' : '✎ Editar'}
            </button>
            {edit && (
              <button title="Añadir slot de tripulación" onClick={addSlot}>
                + Slot
              </button>
            )}
            <button className="primary" disabled={!dirty || saving} title={dirty ? 'Guardar configuración de esta sala' : 'Sin cambios pendientes'} onClick={() => void save()}>
              {saving ? 'Guardando…' : 'Guardar config'}
            </button>
          </span>
        )}
      </div>
      {failed && <div className="board-error">{SAVE_FAILED_TEXT}</div>}
      <div ref={area} className={`ops-area${edit ? ' editing' : ''}`}>
        <ShipPicture modelId={chosen.model} view={chosen.view} className={`ops-ship${slots.length === 0 ? ' dim' : ''}`} />
        <svg className="ops-callouts" width="100%" height="100%" aria-hidden>
          {slots.map((slot, i) => {
            const p = place(slot, i);
            const whispered = isWhisperTarget(slot.id, whisper);
            return (
              <line
                key={slot.id}
                className={`callout${whispered ? ' whisper' : ''}`}
                data-callout={slot.id}
                x1={`${p.x * 100}%`}
                y1={`${p.y * 100}%`}
                x2={`${p.calloutX * 100}%`}
                y2={`${p.calloutY * 100}%`}
                stroke={whispered ? '#ffffff' : roomColour(allRooms, slot.id)}
              />
            );
          })}
        </svg>
        {slots.map((slot, i) => {
          const p = place(slot, i);
          return (
            <Fragment key={slot.id}>
              <span
                className="callout-point"
                data-callout-point={slot.id}
                style={{ left: `${p.calloutX * 100}%`, top: `${p.calloutY * 100}%`, background: roomColour(allRooms, slot.id) }}
                onPointerDown={(e) => beginDrag(slot, i, 'callout', e)}
              />
              <SlotCard
                slot={slot}
                pos={p}
                colour={roomColour(allRooms, slot.id)}
                name={displayName(names, slot)}
                current={slot.id === currentRoomId}
                whispered={isWhisperTarget(slot.id, whisper)}
                crew={crew(slot.id)}
                edit={edit}
                channelId={channelId}
                onPointerDown={(e) => beginDrag(slot, i, 'card', e)}
              />
            </Fragment>
          );
        })}
        {!root.tactical_ship_id ? (
          <div className="ops-overlay">
            <div>Sin configuración cargada en</div>
            <b>{rootName}</b>
            <div className="muted">Selecciona una nave arriba y pulsa «Guardar config»</div>
          </div>
        ) : (
          slots.length === 0 && (
            <div className="ops-overlay">
              <div>No hay slots configurados</div>
              <b>{rootName}</b>
              <div className="muted">Activa el modo edición y usa «+ Slot» para añadir puestos de tripulación</div>
            </div>
          )
        )}
      </div>
    </div>
  );
}

interface SlotProps {
  slot: Room;
  pos: SlotPos;
  colour: string;
  name: string;
  current: boolean;
  whispered: boolean;
  crew: ReturnType<ReturnType<typeof useCrew>>;
  edit: boolean;
  channelId: string;
  onPointerDown(e: React.PointerEvent): void;
}

function SlotCard({ slot, pos, colour, name, current, whispered, crew, edit, channelId, onPointerDown }: SlotProps) {
  const [editing, setEditing] = useState(false);
  useEffect(() => {
    if (!edit) setEditing(false);
  }, [edit]);
  const remove = async (e: React.MouseEvent) => {
    e.stopPropagation();
    if (!(await confirmInApp(`¿Borrar el slot "${name}"? Esta acción no se puede deshacer.`, 'Borrar'))) return;
    await useChannelStore.getState().deleteRoom(channelId, slot.id).catch(() => {});
  };
  return (
    <div
      className={`slot-card${current ? ' current' : ''}${whispered ? ' whisper' : ''}`}
      data-slot-card={slot.id}
      style={{ left: `${pos.x * 100}%`, top: `${pos.y * 100}%` }}
      onPointerDown={onPointerDown}
      onClick={() => !edit && !current && joinFromList(slot.id)}
    >
      <div className="slot-card-head">
        <span className="room-dot" style={{ background: colour }} />
        {editing ? (
          <RenameField channelId={channelId} slot={slot} name={name} onDone={() => setEditing(false)} />
        ) : (
          <span className="slot-name" onDoubleClick={() => edit && setEditing(true)}>
            {name}
          </span>
        )}
        {whispered && <span className="whisper-badge still">Whisper</span>}
        <span className="count">{crew.length}</span>
        {edit && (
          <button className="ghost slot-delete" title="Borrar slot" onPointerDown={(e) => e.stopPropagation()} onClick={(e) => void remove(e)}>
            ✕
          </button>
        )}
      </div>
      {crew.length > 0 && (
        <div className="crew-dots">
          {crew.map((m) => (
            <span key={m.key} className={`crew-dot${m.speaking ? ' speaking' : ''}`} title={m.name} style={{ background: crewColour(m.name) }} />
          ))}
        </div>
      )}
    </div>
  );
}

function RenameField({ channelId, slot, name, onDone }: { channelId: string; slot: Room; name: string; onDone(): void }) {
  const [text, setText] = useState(name);
  const done = useRef(false);
  const finish = (keep: boolean) => {
    if (done.current) return;
    done.current = true;
    const next = text.trim();
    if (keep && next && next !== name) void useChannelStore.getState().renameRoom(channelId, slot.id, next).catch(() => {});
    onDone();
  };
  return (
    <input
      className="slot-rename"
      aria-label="Nombre del slot"
      autoFocus
      value={text}
      onPointerDown={(e) => e.stopPropagation()}
      onClick={(e) => e.stopPropagation()}
      onChange={(e) => setText(e.target.value)}
      onBlur={() => finish(true)}
      onKeyDown={(e) => {
        if (e.key === 'Enter') finish(true);
        else if (e.key === 'Escape') finish(false);
      }}
    />
  );
}
