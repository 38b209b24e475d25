// The owner's panel for the selected ship: its model, its view, its room and its removal.
import type { Room } from '../../core/api/types';
import { confirmInApp } from '../../core/ui/confirm';
import { useFleetStore } from '../../community/fleet/fleetStore';
import type { ShipRecord } from '../../community/fleet/ship';
import { shipModel, type ShipView } from '../../community/fleet/shipCatalog';
import { displayName, rootRooms } from './board-rooms';

const VIEW_LABELS: Record<ShipView, string> = { top: 'Top', side: 'Side' };

interface Props {
  channelId: string;
  ship: ShipRecord;
  rooms: Room[];
  names: Record<string, string>;
  onClose(): void;
}

export function SelectedShipPanel({ channelId, ship, rooms, names, onClose }: Props) {
  const model = shipModel(ship.ship_id);
  const views: readonly ShipView[] = model ? model.views : ['top', 'side'];
  const roots = rootRooms(rooms);
  const bound = ship.room_id ? rooms.find((r) => r.id === ship.room_id) : undefined;
  const fleet = () => useFleetStore.getState();
  const remove = async () => {
    if (!(await confirmInApp('¿Quitar nave de la flota?', 'Quitar'))) return;
    await fleet().removeShip(channelId, ship.id);
  };
  return (
    <div className="fleet-panel" data-ship-panel={ship.id}>
      <div className="fleet-panel-head">
        <b>Nave seleccionada</b>
        <button className="ghost" title="Cerrar" onClick={onClose}>
          ✕
        </button>
      </div>
      <div className="fleet-panel-row">
        <span className="muted">Modelo</span>
        <span>{model ? model.name : ship.ship_id}</span>
      </div>
      <div className="fleet-panel-row">
        <span className="muted">Fabricante</span>
        <span>{model ? model.manufacturer : '—'}</span>
      </div>
      <div className="fleet-panel-row">
        <span className="muted">Vista</span>
        <span className="board-seg" role="group">
          {views.map((v) => (
            <button key={v} className={ship.view_mode === v ? 'on' : ''} onClick={() => ship.view_mode !== v && void fleet().updateShip(channelId, ship.id, { viewMode: v })}>
              {VIEW_LABELS[v]}
            </button>
          ))}
        </span>
      </div>
      <label className="fleet-panel-col">
        <span className="muted">Sala asignada</span>
        <select value={ship.room_id ?? ''} onChange={(e) => void fleet().updateShip(channelId, ship.id, { roomId: e.target.value || null })}>
          <option value="">— Sin sala asignada —</option>
          {roots.map((r) => (
            <option key={r.id} value={r.id}>
              {displayName(names, r)}
            </option>
          ))}
          {ship.room_id && !roots.some((r) => r.id === ship.room_id) && <option value={ship.room_id}>{bound ? displayName(names, bound) : ship.room_id}</option>}
        </select>
      </label>
      <p className="board-hint">Si varias naves usan la misma sala, forman un escuadrón.</p>
      <button className="danger" onClick={() => void remove()}>
        Quitar de la flota
      </button>
    </div>
  );
}
