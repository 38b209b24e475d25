import { create } from 'zustand';

export interface Occupant {
  userId: string;
  username: string;
  avatarUrl: string | null;
  speaking: boolean;
  status?: string;
}

// Room membership part of the voice state; the SFU session reads rtpCapabilities and pendingProducers.
export interface VoiceState {
  currentRoomId: string | null;
  occupants: Record<string, Occupant>;
  rtpCapabilities: unknown | null;
  pendingProducers: unknown[];
  setCurrentRoom(roomId: string | null): void;
  setRtpCapabilities(caps: unknown): void;
  setPendingProducers(producers: unknown[]): void;
  addOccupant(o: Occupant): void;
  removeOccupant(userId: string): void;
  updateOccupant(userId: string, changes: Partial<Occupant>): void;
}

export const useVoiceStore = create<VoiceState>()((set) => ({
  currentRoomId: null,
  occupants: {},
  rtpCapabilities: null,
  pendingProducers: [],
  setCurrentRoom(roomId) {
    set({ currentRoomId: roomId, occupants: {}, rtpCapabilities: null, pendingProducers: [] });
  },
  setRtpCapabilities(caps) {
    set({ rtpCapabilities: caps });
  },
  setPendingProducers(producers) {
    set({ pendingProducers: producers });
  },
  addOccupant(o) {
    set((s) => ({ occupants: { ...s.occupants, [o.userId]: o } }));
  },
  removeOccupant(userId) {
    set((s) => {
      if (!(userId in s.occupants)) return s;
      const occupants = { ...s.occupants };
      delete occupants[userId];
      return { occupants };
    });
  },
  updateOccupant(userId, changes) {
    set((s) => (s.occupants[userId] ? { occupants: { ...s.occupants, [userId]: { ...s.occupants[userId], ...changes } } } : s));
  },
}));
export const voiceStore = useVoiceStore;
