// This user's effective presence status, as the presence feature decides it. Other features read
// it (a "dnd" user hears no whisper ding) without depending on presence itself.
import { create } from 'zustand';

export type OwnStatus = 'online' | 'afk' | 'dnd' | 'invisible' | 'offline';

export const useOwnStatusStore = create<{ status: OwnStatus; setStatus(status: OwnStatus): void }>()((set) => ({
  status: 'online',
  setStatus: (status) => set({ status }),
}));

/** How a status looks wherever it shows (dots, tooltips). */
export const STATUS_LOOK: Record<OwnStatus, { label: string; colour: string }> = {
  online: { label: 'Disponible', colour: '#34d399' },
  afk: { label: 'Ausente', colour: '#fbbf24' },
  dnd: { label: 'No molestar', colour: '#ef4444' },
  invisible: { label: 'Invisible', colour: '#71717a' },
  offline: { label: 'Desconectado', colour: '#52525b' },
};
