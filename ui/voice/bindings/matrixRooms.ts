// The rooms shown in the whisper matrix: those of the channel chosen there, which need not be the
// channel in view.
import { create } from 'zustand';
import { api } from '../../core/api/catalogue';
import type { Room } from '../../core/api/types';

interface MatrixRoomsState {
  channelId: string | null;
  rooms: Room[];
  /** Fetches the channel's rooms; a failure shows none. A late answer for another channel is dropped. */
  load(channelId: string | null, token: string | null): Promise<void>;
}

export const useMatrixRoomsStore = create<MatrixRoomsState>()((set, get) => ({
  channelId: null,
  rooms: [],
  async load(channelId, token) {
    set({ channelId, rooms: [] });
    if (!channelId || !token) return;
    let rooms: Room[];
    try {
      const answer = await api.channels.rooms(channelId, token);
      rooms = Array.isArray(answer) ? answer : [];
    } catch {
      rooms = [];
    }
    if (get().channelId === channelId) set({ rooms });
  },
}));
