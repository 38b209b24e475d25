// The voice session's state. Components read it to draw; the modules below react to its changes
// (useVoiceStore.subscribe), and voiceStore.catalogue.test.ts fails when one is added elsewhere
// without a row here.
//
// | Module                         | Fields it follows                                   | What it does                                                |
// |--------------------------------|-----------------------------------------------------|-------------------------------------------------------------|
// | voice/voice-engine.ts          | currentRoomId, rtpCapabilities, isMuted, pttHeld    | runs the SFU transports of the room; pauses the producer    |
// | voice/capture/capture.ts       | currentRoomId, isMuted, pttHeld, hardMuted, deafened | restarts the capture period; forces the gate open or shut   |
// | voice/voice-session.ts         | localSpeaking, pttHeld, deafened, currentRoomId     | counts talking as activity for away; output gains; attaches push-to-talk triggers while in a room |
// | voice/room-membership.ts       | currentRoomId, hardMuted, deafened                  | tells the service "user:voice-state"                        |
// | voice/speaking.ts              | currentRoomId, localSpeaking                        | tells the service "user:speaking"                           |
// | voice/whisper/incoming.ts      | currentRoomId                                       | forgets incoming whispers when the room changes             |
// | voice/overlay/start-overlay-bridge.ts | all                                          | sends the overlay window its state                          |
// | bridge/init-bridge.ts          | all, whisperNotification                            | companions' "state.patch" and "whisper.incoming"            |
import { create } from 'zustand';
import { usePictureCache } from '../core/people/pictureCache';
import { getSocket } from '../core/realtime/socket';
import { whisperActions, type WhisperActions, type WhisperSocket } from './whisper/whisper-actions';
import type { LinkQuality } from './link-quality';

export interface Occupant {
  userId: string;
  username: string;
  avatarUrl: string | null;
  speaking: boolean;
  status?: string;
  /** As the user last told the room; absent until told. */
  muted?: boolean;
  deafened?: boolean;
}

export interface PendingProducer {
  producerId: string;
  userId: string;
}

/** `busy`: the service had no media ports left for this user. */
export type TransportState = null | 'connecting' | 'connected' | 'failed' | 'busy';

export interface WhisperNotification {
  fromUserId: string;
  fromUsername: string;
  fromRoomId: string;
}

// In memory only: the voice of the one joined room.
export interface VoiceState extends WhisperActions {
  currentRoomId: string | null;
  occupants: Record<string, Occupant>;
  /** true: open microphone, the gate decides; false: push-to-talk. */
  isMuted: boolean;
  isPtt: boolean;
  pttHeld: boolean;
  whisperTarget: string | null;
  whisperAllActive: boolean;
  whisperAllRoomIds: string[];
  whisperNotification: WhisperNotification | null;
  rtpCapabilities: unknown | null;
  pendingProducers: PendingProducer[];
  transportState: TransportState;
  /** The latest reading of the transports' network link; null until one came in. */
  link: LinkQuality | null;
  localSpeaking: boolean;
  hardMuted: boolean;
  deafened: boolean;

  setRoom(roomId: string | null): void;
  /** Older name of setRoom, kept for existing callers. */
  setCurrentRoom(roomId: string | null): void;
  setRtpCapabilities(caps: unknown): void;
  setPendingProducers(producers: PendingProducer[]): void;
  clearPendingProducers(): void;
  setTransportState(state: TransportState): void;
  setLink(link: LinkQuality | null): void;
  setLocalSpeaking(speaking: boolean): void;
  setPttHeld(held: boolean): void;
  setWhisperTarget(roomId: string | null): void;
  setWhisperNotification(n: WhisperNotification | null): void;
  toggleMute(): void;
  toggleHardMute(): void;
  toggleDeafen(): void;
  addOccupant(o: Occupant): void;
  removeOccupant(userId: string): void;
  updateOccupant(userId: string, changes: Partial<Occupant>): void;
  setSpeaking(userId: string, speaking: boolean): void;
}

export const initialVoiceState = {
  currentRoomId: null,
  occupants: {},
  isMuted: true,
  isPtt: false,
  pttHeld: false,
  whisperTarget: null,
  whisperAllActive: false,
  whisperAllRoomIds: [],
  whisperNotification: null,
  rtpCapabilities: null,
  pendingProducers: [],
  transportState: null,
  link: null,
  localSpeaking: false,
  hardMuted: false,
  deafened: false,
} satisfies Partial<VoiceState>;

export const useVoiceStore = create<VoiceState>()((set, get) => ({
  ...initialVoiceState,
  ...whisperActions(get, set, {
    socket: () => getSocket() as unknown as WhisperSocket | null,
    after: (ms, fn) => void setTimeout(fn, ms),
  }),
  setRoom(roomId) {
    set({
      currentRoomId: roomId,
      occupants: {},
      pendingProducers: [],
      rtpCapabilities: null,
      transportState: null,
      link: null,
      localSpeaking: false,
      deafened: false,
    });
  },
  setCurrentRoom(roomId) {
    get().setRoom(roomId);
  },
  setRtpCapabilities(caps) {
    set({ rtpCapabilities: caps });
  },
  setPendingProducers(producers) {
    set({ pendingProducers: producers });
  },
  clearPendingProducers() {
    set({ pendingProducers: [] });
  },
  setTransportState(transportState) {
    set({ transportState });
  },
  setLink(link) {
    set({ link });
  },
  setLocalSpeaking(localSpeaking) {
    set({ localSpeaking });
  },
  setPttHeld(pttHeld) {
    set({ pttHeld });
  },
  setWhisperTarget(whisperTarget) {
    set({ whisperTarget });
  },
  setWhisperNotification(whisperNotification) {
    set({ whisperNotification });
  },
  toggleMute() {
    set((s) => ({ isMuted: !s.isMuted }));
  },
  toggleHardMute() {
    set((s) => ({ hardMuted: !s.hardMuted }));
  },
  toggleDeafen() {
    set((s) => ({ deafened: !s.deafened }));
  },
  addOccupant(o) {
    if (o.avatarUrl) usePictureCache.getState().addPictures([o]);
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
  setSpeaking(userId, speaking) {
    set((s) => (s.occupants[userId] ? { occupants: { ...s.occupants, [userId]: { ...s.occupants[userId], speaking } } } : s));
  },
}));
export const voiceStore = useVoiceStore;
