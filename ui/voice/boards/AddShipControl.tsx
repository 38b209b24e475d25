// The owner's control for a new ship: a model and "Añadir a la flota".
import { useState } from 'react';
import { useFleetStore } from '../../community/fleet/fleetStore';
import type { ShipRecord } from '../../community/fleet/ship';
import { DEFAULT_MODEL_ID, defaultView, modelLabel, SHIP_MODELS } from '../../community/fleet/shipCatalog';
import { newShipPosition } from './fleet-geometry';

export function AddShipControl({ channelId, onAdded, random }: { channelId: string; onAdded?(ship: ShipRecord): void; random?: () => number }) {
  const [modelId, setModelId] = useState(DEFAULT_MODEL_ID);
  const [busy, setBusy] = useState(false);
  const add = async () => {
    setBusy(true);
    const ship = await useFleetStore.getState().addShip(channelId, { shipId: modelId, viewMode: defaultView(modelId), ...newShipPosition(random) });
    setBusy(false);
    if (ship) onAdded?.(ship);
  };
  return (
    <span className="board-add">
      <select aria-label="Modelo" value={modelId} onChange={(e) => setModelId(e.target.value)}>
        {SHIP_MODELS.map((m) => (
          <option key={m.id} value={m.id}>
            {modelLabel(m)}
          </option>
        ))}
      </select>
      <button className="primary" disabled={busy} onClick={() => void add()}>
        Añadir a la flota
      </button>
    </span>
  );
}
