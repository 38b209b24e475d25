// This user's effective presence status, as the presence feature decides it. Other features read
// it (a "dnd" user hears no whisper ding) without depending on presence itself.
import { create } from 'zustand';

export type OwnStatus = 'online' | 'afk' | 'dnd' | 'invisible' | 'offline';

export const useOwnStatusStore = create<{ status: OwnStatus; setStatus(status: OwnStatus): void }>()((set) => ({
  status: 'online',
  setStatus: (status) => set({ status }),
}));
