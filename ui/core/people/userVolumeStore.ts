// Per-user playback volume, kept across restarts and across every room and channel.
import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { savedStorage } from '../persist';
import { isUserId, ownEntry, restoreUserMap, withEntry } from './userMap';

export const USER_VOLUMES_KEY = 'zefra-user-volumes';
const SAVED_VERSION = 0;

export interface UserVolumeState {
  volumes: Record<string, number>;
  /** Ignored for anything that is not a user id: companions can call this too. */
  setVolume(userId: string, volume: number): void;
  getVolume(userId: string): number;
}

export const clampVolume = (v: number) => (Number.isFinite(v) ? Math.min(4, Math.max(0, v)) : 1);

/** The stored volume of a user, or 1 when none is stored. */
export const volumeOf = (volumes: Record<string, number>, userId: string): number => ownEntry(volumes, userId) ?? 1;

/** Only numbers under valid ids are taken from storage, each brought into range, newest 500 at most. */
export function restoreVolumes(raw: unknown) {
  return restoreUserMap(raw, (v) => (typeof v === 'number' ? clampVolume(v) : undefined));
}

type Saved = Pick<UserVolumeState, 'volumes'>;
const storage = savedStorage<Saved>();
// Set by the load when the saved map held junk, so the cleaned map replaces it at once.
let rewriteAfterLoad = false;

export const useUserVolumeStore = create<UserVolumeState>()(
  persist(
    (set, get) => ({
      volumes: {},
      setVolume(userId, volume) {
        if (!isUserId(userId)) return;
        set((s) => ({ volumes: withEntry(s.volumes, userId, clampVolume(volume)) }));
      },
      getVolume(userId) {
        return volumeOf(get().volumes, userId);
      },
    }),
    {
      name: USER_VOLUMES_KEY,
      version: SAVED_VERSION,
      storage,
      partialize: (s) => ({ volumes: s.volumes }),
      migrate: (state) => state as Saved,
      merge: (saved, current) => {
        const { map, changed } = restoreVolumes((saved as { volumes?: unknown } | undefined)?.volumes);
        rewriteAfterLoad = changed;
        return { ...current, volumes: map };
      },
      onRehydrateStorage: () => (state) => {
        if (state && rewriteAfterLoad) void storage.setItem(USER_VOLUMES_KEY, { state: { volumes: state.volumes }, version: SAVED_VERSION });
        rewriteAfterLoad = false;
      },
    },
  ),
);
export const userVolumeStore = useUserVolumeStore;
