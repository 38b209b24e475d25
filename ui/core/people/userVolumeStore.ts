// Per-user playback volume, kept across restarts and across every room and channel.
import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { savedStorage } from '../persist';

export const USER_VOLUMES_KEY = 'zefra-user-volumes';

export interface UserVolumeState {
  volumes: Record<string, number>;
  setVolume(userId: string, volume: number): void;
  getVolume(userId: string): number;
}

export const clampVolume = (v: number) => (Number.isFinite(v) ? Math.min(4, Math.max(0, v)) : 1);

/** Only numbers are taken from storage, each brought into range. */
export function restoreVolumes(raw: unknown): Record<string, number> {
  const out: Record<string, number> = {};
  if (raw && typeof raw === 'object')
    for (const [id, v] of Object.entries(raw as Record<string, unknown>)) if (typeof v === 'number') out[id] = clampVolume(v);
  return out;
}

export const useUserVolumeStore = create<UserVolumeState>()(
  persist(
    (set, get) => ({
      volumes: {},
      setVolume(userId, volume) {
        set((s) => ({ volumes: { ...s.volumes, [userId]: clampVolume(volume) } }));
      },
      getVolume(userId) {
        return get().volumes[userId] ?? 1;
      },
    }),
    {
      name: USER_VOLUMES_KEY,
      version: 0,
      storage: savedStorage<Pick<UserVolumeState, 'volumes'>>(),
      partialize: (s) => ({ volumes: s.volumes }),
      migrate: (state) => state as Pick<UserVolumeState, 'volumes'>,
      merge: (saved, current) => ({ ...current, volumes: restoreVolumes((saved as { volumes?: unknown } | undefined)?.volumes) }),
    },
  ),
);
export const userVolumeStore = useUserVolumeStore;
