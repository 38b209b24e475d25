// The channels' fleets: ship records keyed by channel, with the REST operations and the updates
// that realtime events bring. Screens call these actions, never the API.
import { create } from 'zustand';
import { api } from '../../core/api/catalogue';
import { apiErrorText } from '../../core/api/client';
import { useAuthStore } from '../../core/stores/authStore';
import { parseShip, parseShips, type ShipRecord } from './ship';

export interface NewShip {
  shipId: string;
  viewMode: 'top' | 'side';
  posX: number;
  posY: number;
}

export interface ShipChanges {
  posX?: number;
  posY?: number;
  viewMode?: 'top' | 'side';
  roomId?: string | null;
}

export interface FleetState {
  shipsByChannel: Record<string, ShipRecord[]>;
  loadingByChannel: Record<string, boolean>;
  errorByChannel: Record<string, string | null>;
  fetchFleet(channelId: string): Promise<void>;
  addShip(channelId: string, fields: NewShip): Promise<ShipRecord | undefined>;
  updateShip(channelId: string, id: string, changes: ShipChanges): Promise<ShipRecord | undefined>;
  removeShip(channelId: string, id: string): Promise<void>;
  applyShipAdded(channelId: string, ship: ShipRecord): void;
  applyShipUpdated(channelId: string, ship: ShipRecord): void;
  applyShipRemoved(channelId: string, id: string): void;
  /** Forgets every fleet (another session must not see this one's). */
  reset(): void;
}

const token = () => useAuthStore.getState().token;
const own = (rec: Record<string, unknown>, key: string) => Object.prototype.hasOwnProperty.call(rec, key);

export const FLEET_ERROR_TEXT = 'Error';
export const ADD_ERROR_TEXT = 'Error al añadir nave';
export const UPDATE_ERROR_TEXT = 'Error al actualizar nave';
export const REMOVE_ERROR_TEXT = 'Error al quitar nave';

/** The service answered something that is not a ship record. */
class BadAnswer extends Error {}

// Only the latest load of a channel may replace its list: an older answer arriving late is stale.
const loads = new Map<string, number>();

export const useFleetStore = create<FleetState>()((set, get) => {
  const ships = (channelId: string) => (own(get().shipsByChannel, channelId) ? get().shipsByChannel[channelId] : []);
  const setShips = (channelId: string, list: ShipRecord[]) => set((s) => ({ shipsByChannel: { ...s.shipsByChannel, [channelId]: list } }));
  const setError = (channelId: string, error: string | null) => set((s) => ({ errorByChannel: { ...s.errorByChannel, [channelId]: error } }));
  const shipOf = (answer: unknown) => {
    const ship = parseShip(answer);
    if (!ship) throw new BadAnswer('unusable ship record');
    return ship;
  };

  return {
    shipsByChannel: {},
    loadingByChannel: {},
    errorByChannel: {},

    async fetchFleet(channelId) {
      const t = token();
      if (!t) return;
      const load = (loads.get(channelId) ?? 0) + 1;
      loads.set(channelId, load);
      set((s) => ({ loadingByChannel: { ...s.loadingByChannel, [channelId]: true }, errorByChannel: { ...s.errorByChannel, [channelId]: null } }));
      let error: string | null = null;
      try {
        const list = parseShips(await api.fleet.list(channelId, t));
        if (!list) throw new BadAnswer('the fleet answer is not a list');
        if (loads.get(channelId) === load) setShips(channelId, list);
      } catch (e) {
        error = apiErrorText(e, FLEET_ERROR_TEXT);
      }
      if (loads.get(channelId) !== load) return;
      set((s) => ({ loadingByChannel: { ...s.loadingByChannel, [channelId]: false }, errorByChannel: { ...s.errorByChannel, [channelId]: error } }));
    },

    async addShip(channelId, fields) {
      const t = token();
      if (!t) return undefined;
      try {
        const ship = shipOf(await api.fleet.create(channelId, fields, t));
        get().applyShipAdded(channelId, ship);
        setError(channelId, null);
        return ship;
      } catch (e) {
        setError(channelId, apiErrorText(e, ADD_ERROR_TEXT));
        console.error('[fleet] addShip failed:', e);
        return undefined;
      }
    },

    async updateShip(channelId, id, changes) {
      const t = token();
      if (!t) return undefined;
      try {
        const ship = shipOf(await api.fleet.update(channelId, id, changes, t));
        get().applyShipUpdated(channelId, ship);
        setError(channelId, null);
        return ship;
      } catch (e) {
        setError(channelId, apiErrorText(e, UPDATE_ERROR_TEXT));
        console.error('[fleet] updateShip failed:', e);
        return undefined;
      }
    },

    async removeShip(channelId, id) {
      const t = token();
      if (!t) return;
      try {
        await api.fleet.remove(channelId, id, t);
        get().applyShipRemoved(channelId, id);
        setError(channelId, null);
      } catch (e) {
        setError(channelId, apiErrorText(e, REMOVE_ERROR_TEXT));
        console.error('[fleet] removeShip failed:', e);
      }
    },

    applyShipAdded(channelId, ship) {
      const list = ships(channelId);
      if (list.some((s) => s.id === ship.id)) return;
      setShips(channelId, [...list, ship]);
    },

    applyShipUpdated(channelId, ship) {
      const list = ships(channelId);
      setShips(channelId, list.some((s) => s.id === ship.id) ? list.map((s) => (s.id === ship.id ? ship : s)) : [...list, ship]);
    },

    applyShipRemoved(channelId, id) {
      const list = ships(channelId);
      if (!list.some((s) => s.id === id)) return;
      setShips(channelId, list.filter((s) => s.id !== id));
    },

    reset() {
      for (const [k, n] of loads) loads.set(k, n + 1);
      set({ shipsByChannel: {}, loadingByChannel: {}, errorByChannel: {} });
    },
  };
});

/** The channel's ships, or a shared empty list (a stable value for selectors). */
const NO_SHIPS: ShipRecord[] = [];
export const shipsOf = (s: Pick<FleetState, 'shipsByChannel'>, channelId: string | null | undefined): ShipRecord[] =>
  channelId && own(s.shipsByChannel, channelId) ? s.shipsByChannel[channelId] : NO_SHIPS;
