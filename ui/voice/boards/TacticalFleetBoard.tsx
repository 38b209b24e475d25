// "Tactical Fleet": the channel's ships on a board with their crew slots around them, squadrons of
// ships sharing a room, and for the channel owner an edit mode to add, move, bind and remove ships.
import { useState } from 'react';
import { useShallow } from 'zustand/react/shallow';
import type { ModuleContentProps } from '../../core/layout/registry';
import { useChannelStore } from '../../community/channels/channelStore';
import { useRoomNames } from '../../community/channels/rooms';
import { shipsOf, useFleetStore } from '../../community/fleet/fleetStore';
import type { ShipRecord } from '../../community/fleet/ship';
import { boardWidth } from '../../community/fleet/shipCatalog';
import { useFleetSync } from '../../community/fleet/use-fleet-sync';
import { useVoiceStore } from '../voiceStore';
import { BoardScope, type BoardChannel } from './BoardScope';
import { channelRooms, childRooms, displayName } from './board-rooms';
import { movedBeyondThreshold, trackPointer } from './drag';
import { fleetCountText, findSquadrons, squadronFrame, squadronShipIds } from './fleet-geometry';
import { AddShipControl } from './AddShipControl';
import { SelectedShipPanel } from './SelectedShipPanel';
import { ShipCard } from './ShipCard';
import { isWhisperTarget } from './whisper-marks';
import './boards.css';

export const FLEET_HINT = '¿Migración 013 aplicada en la DB?';

export function TacticalFleetModule({ module }: ModuleContentProps) {
  return <BoardScope module={module}>{(scope) => <TacticalFleet {...scope} />}</BoardScope>;
}

type Drag = { id: string; x: number; y: number };

export function TacticalFleet({ channelId, isOwner }: BoardChannel) {
  useFleetSync(channelId);
  const ships = useFleetStore((s) => shipsOf(s, channelId));
  const error = useFleetStore((s) => (Object.prototype.hasOwnProperty.call(s.errorByChannel, channelId) ? s.errorByChannel[channelId] : null));
  const loading = useFleetStore((s) => !!(Object.prototype.hasOwnProperty.call(s.loadingByChannel, channelId) && s.loadingByChannel[channelId]));
  const allRooms = useChannelStore((s) => s.rooms);
  const rooms = channelRooms(allRooms, channelId);
  const names = useRoomNames();
  const currentRoomId = useVoiceStore((s) => s.currentRoomId);
  const whisper = useVoiceStore(useShallow((s) => ({ whisperTarget: s.whisperTarget, whisperAllActive: s.whisperAllActive, whisperAllRoomIds: s.whisperAllRoomIds })));
  const [mode, setMode] = useState<'play' | 'edit'>('play');
  const [selectedId, setSelectedId] = useState<string | null>(null);
  // A card being dragged, or waiting for the service to take its new place.
  const [drag, setDrag] = useState<Drag | null>(null);
  const edit = mode === 'edit' && isOwner;

  const squadrons = findSquadrons(ships);
  const inSquadron = squadronShipIds(squadrons);
  const roomById = (id: string | null) => (id ? rooms.find((r) => r.id === id) : undefined);
  const roomName = (id: string) => {
    const room = roomById(id);
    return room ? displayName(names, room) : id;
  };
  const placed = (s: ShipRecord): ShipRecord => (drag && drag.id === s.id ? { ...s, pos_x: drag.x, pos_y: drag.y } : s);
  const shown = ships.map(placed);
  const selected = edit ? ships.find((s) => s.id === selectedId) : undefined;
  const width = Math.max(800, ...shown.map((s) => s.pos_x + boardWidth(s.ship_id) + 140));
  const height = Math.max(500, ...shown.map((s) => s.pos_y + 320));

  const beginDrag = (ship: ShipRecord, e: React.PointerEvent) => {
    if (!edit || e.button !== 0) return;
    e.stopPropagation();
    setSelectedId(ship.id);
    const at = (dx: number, dy: number) => ({ id: ship.id, x: Math.max(0, Math.round(ship.pos_x + dx)), y: Math.max(0, Math.round(ship.pos_y + dy)) });
    trackPointer(
      e,
      (dx, dy) => movedBeyondThreshold(dx, dy) && setDrag(at(dx, dy)),
      (dx, dy) => {
        if (!movedBeyondThreshold(dx, dy)) {
          setDrag(null);
          return;
        }
        const to = at(dx, dy);
        setDrag(to);
        // The card stays where it was dropped until the answer; a refusal puts it back.
        void useFleetStore
          .getState()
          .updateShip(channelId, ship.id, { posX: to.x, posY: to.y })
          .finally(() => setDrag((d) => (d && d.id === to.id && d.x === to.x && d.y === to.y ? null : d)));
      },
    );
  };

  return (
    <div className="fleet">
      <div className="board-head">
        <div className="board-seg" role="group">
          <button className={mode === 'play' || !isOwner ? 'on' : ''} onClick={() => setMode('play')}>
            Operación
          </button>
          {isOwner && (
            <button className={edit ? 'on' : ''} onClick={() => setMode('edit')}>
              Edit
            </button>
          )}
        </div>
        {edit && <AddShipControl channelId={channelId} onAdded={(ship) => setSelectedId(ship.id)} />}
        <span className="board-count" data-fleet-count>
          {fleetCountText(ships.length, squadrons.length)}
        </span>
      </div>
      {error && (
        <div className="board-error" role="alert">
          <span>{error}</span> <span className="board-hint">{FLEET_HINT}</span>
        </div>
      )}
      {ships.length === 0 && !loading && (
        <div className="board-empty muted">
          <div>Sin naves en la flota todavía.</div>
          {isOwner && !edit && (
            <button className="linkish" onClick={() => setMode('edit')}>
              Cambiar a modo Edit para agregar naves
            </button>
          )}
        </div>
      )}
      <div className="fleet-scroll">
        <div
          className="fleet-board"
          style={{ width, height }}
          onPointerDown={(e) => {
            if (!(e.target as HTMLElement).closest('.ship-card')) setSelectedId(null);
          }}
        >
          {squadrons.map((q) => {
            const f = squadronFrame(q.ships.map(placed), (s) => boardWidth(s.ship_id));
            return (
              <div key={q.roomId} className="squadron-frame" data-squadron={q.roomId} style={{ left: f.left, top: f.top, width: f.right - f.left, height: f.bottom - f.top }}>
                <span className="squadron-label">
                  {`Escuadrón · ${q.ships.length} naves`} <span className="muted">{`Sala: ${roomName(q.roomId)}`}</span>
                </span>
              </div>
            );
          })}
          {shown.map((ship) => (
            <ShipCard
              key={ship.id}
              ship={ship}
              room={roomById(ship.room_id)}
              slots={childRooms(rooms, ship.room_id)}
              names={names}
              showRoomChip={!inSquadron.has(ship.id)}
              currentRoomId={currentRoomId}
              targeted={(id: string) => isWhisperTarget(id, whisper)}
              edit={edit}
              selected={selected?.id === ship.id}
              onPointerDown={(e) => beginDrag(ship, e)}
            />
          ))}
        </div>
      </div>
      {selected && <SelectedShipPanel channelId={channelId} ship={selected} rooms={rooms} names={names} onClose={() => setSelectedId(null)} />}
    </div>
  );
}
