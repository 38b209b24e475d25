// Fleet changes made elsewhere reach every open board through these three events.
import { registerRealtimeListeners } from '../../core/realtime/listeners';
import { useFleetStore } from './fleetStore';
import { parseShip } from './ship';

export function fleetHandlers() {
  const fleet = () => useFleetStore.getState();
  return {
    'fleet:ship-added'(p: { ship?: unknown } | undefined) {
      const ship = parseShip(p?.ship);
      if (ship) fleet().applyShipAdded(ship.channel_id, ship);
      else console.warn('[fleet] unusable "fleet:ship-added" ignored', p);
    },
    'fleet:ship-updated'(p: { ship?: unknown } | undefined) {
      const ship = parseShip(p?.ship);
      if (ship) fleet().applyShipUpdated(ship.channel_id, ship);
      else console.warn('[fleet] unusable "fleet:ship-updated" ignored', p);
    },
    // The event names no channel: the ship goes from whichever list holds it.
    'fleet:ship-removed'(p: { id?: unknown } | undefined) {
      const id = p?.id;
      if (typeof id !== 'string' || id === '') return;
      const { shipsByChannel } = fleet();
      for (const channelId of Object.keys(shipsByChannel)) {
        if (shipsByChannel[channelId].some((s) => s.id === id)) fleet().applyShipRemoved(channelId, id);
      }
    },
  };
}

export function registerFleetListeners(): () => void {
  return registerRealtimeListeners(fleetHandlers());
}
