// The own chosen status (saved), away by inactivity, and the statuses of others by user name.
import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { savedStorage } from '../../core/persist';
import { isSelectable, isStatus, type SelectableStatus, type Status } from './status';

export const PRESENCE_KEY = 'zefra-presence';

export interface PresenceState {
  manualStatus: SelectableStatus;
  autoAfk: boolean;
  statuses: Record<string, Status>;
  setManualStatus(status: SelectableStatus): void;
  setAutoAfk(autoAfk: boolean): void;
  setUserStatusByName(username: string, status: string): void;
  bulkSetStatuses(list: { username?: unknown; status?: unknown }[]): void;
}

export function createPresenceStore() {
  return create<PresenceState>()(
    persist(
      (set) => ({
        manualStatus: 'online',
        autoAfk: false,
        statuses: {},
        setManualStatus: (manualStatus) => set({ manualStatus, autoAfk: false }),
        setAutoAfk: (autoAfk) => set((s) => (s.autoAfk === autoAfk ? s : { autoAfk })),
        setUserStatusByName: (username, status) =>
          set((s) => (isStatus(status) && username ? { statuses: { ...s.statuses, [username]: status } } : s)),
        bulkSetStatuses: (list) =>
          set((s) => {
            const statuses = { ...s.statuses };
            let changed = false;
            for (const e of list) {
              if (typeof e?.username === 'string' && e.username && isStatus(e.status)) {
                statuses[e.username] = e.status;
                changed = true;
              }
            }
            return changed ? { statuses } : s;
          }),
      }),
      {
        name: PRESENCE_KEY,
        version: 0,
        storage: savedStorage<Pick<PresenceState, 'manualStatus'>>(),
        partialize: (s) => ({ manualStatus: s.manualStatus }),
        merge: (saved, current) => {
          const m = (saved as { manualStatus?: unknown } | undefined)?.manualStatus;
          return isSelectable(m) ? { ...current, manualStatus: m } : current;
        },
      },
    ),
  );
}

export const usePresenceStore = createPresenceStore();
