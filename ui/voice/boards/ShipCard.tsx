// One ship on the fleet board: its name, its room, its picture and its crew slots around it.
import type { Room } from '../../core/api/types';
import type { ShipRecord } from '../../community/fleet/ship';
import { boardWidth, shipModel, shownView } from '../../community/fleet/shipCatalog';
import { joinFromList } from '../room-membership';
import { displayName } from './board-rooms';
import { crewSlotPosition, pictureHeight } from './fleet-geometry';
import { ShipPicture } from './ShipPicture';

interface Props {
  ship: ShipRecord;
  room: Room | undefined;
  slots: Room[];
  names: Record<string, string>;
  showRoomChip: boolean;
  currentRoomId: string | null;
  targeted(roomId: string): boolean;
  edit: boolean;
  selected: boolean;
  onPointerDown(e: React.PointerEvent): void;
}

export function ShipCard({ ship, room, slots, names, showRoomChip, currentRoomId, targeted, edit, selected, onPointerDown }: Props) {
  const model = shipModel(ship.ship_id);
  const width = boardWidth(ship.ship_id);
  const view = shownView(ship.ship_id, ship.view_mode);
  return (
    <div
      className={`ship-card${selected ? ' selected' : ''}${edit ? ' editing' : ''}`}
      data-ship-id={ship.id}
      style={{ left: ship.pos_x, top: ship.pos_y, width }}
      onPointerDown={onPointerDown}
    >
      <div className="ship-card-head">
        <b>{model ? model.name : ship.ship_id}</b>
        {model && <span className="muted">{model.manufacturer}</span>}
        {room && targeted(room.id) && <span className="whisper-badge">Whisper</span>}
      </div>
      {showRoomChip && (
        <span className={`room-chip${room && room.id === currentRoomId ? ' current' : ''}`} data-room-chip>
          {room ? `Sala: ${displayName(names, room)}` : 'Sin sala'}
        </span>
      )}
      <ShipPicture modelId={ship.ship_id} view={view} style={{ width: '100%', height: pictureHeight(width, view) }} />
      {slots.map((slot, i) => {
        const at = crewSlotPosition(i, slots.length, width);
        const current = slot.id === currentRoomId;
        return (
          <button
            key={slot.id}
            className={`crew-slot${current ? ' current' : ''}`}
            data-slot={slot.id}
            style={{ left: Math.round(at.x), top: Math.round(at.y) }}
            onPointerDown={(e) => e.stopPropagation()}
            onClick={(e) => {
              e.stopPropagation();
              if (!edit && !current) joinFromList(slot.id);
            }}
          >
            {displayName(names, slot)}
            {targeted(slot.id) && <span className="whisper-badge">Whisper</span>}
          </button>
        );
      })}
    </div>
  );
}
