// Per-user playback volume, kept across restarts and across every room and channel.
import { create } from 'zustand';
import { readSaved, writeSaved } from '../core/persist';

export const USER_VOLUMES_KEY = 'zefra-user-volumes';

export interface UserVolumeState {
  volumes: Record<string, number>;
  setVolume(userId: string, volume: number): void;
  getVolume(userId: string): number;
}

export const clampVolume = (v: number) => (Number.isFinite(v) ? Math.min(4, Math.max(0, v)) : 1);

function restore(): Record<string, number> {
  const saved = readSaved(USER_VOLUMES_KEY, 0, (s) => s);
  const raw = saved?.state.volumes;
  const out: Record<string, number> = {};
  if (raw && typeof raw === 'object')
    for (const [id, v] of Object.entries(raw as Record<string, unknown>)) if (typeof v === 'number') out[id] = clampVolume(v);
  return out;
}

export const useUserVolumeStore = create<UserVolumeState>()((set, get) => ({
  volumes: restore(),
  setVolume(userId, volume) {
    set((s) => ({ volumes: { ...s.volumes, [userId]: clampVolume(volume) } }));
    writeSaved(USER_VOLUMES_KEY, { volumes: get().volumes }, 0);
  },
  getVolume(userId) {
    return get().volumes[userId] ?? 1;
  },
}));
export const userVolumeStore = useUserVolumeStore;
