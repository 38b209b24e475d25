// Outgoing whispers: asking the service to route this user's microphone to other rooms. Pure
// signalling; the producer and the transport stay the room's.

export interface WhisperSocket {
  emit(event: string, payload: unknown, ack?: (answer: { error?: string } | undefined) => void): unknown;
}

export interface WhisperDeps {
  socket(): WhisperSocket | null;
  after(ms: number, fn: () => void): void;
}

export const NO_PRODUCER_RETRIES = 5;
export const NO_PRODUCER_RETRY_MS = 400;

/** The voice store's fields these actions read and write. */
export interface WhisperFields {
  currentRoomId: string | null;
  whisperTarget: string | null;
  whisperAllActive: boolean;
  whisperAllRoomIds: string[];
}

type Get = () => WhisperFields;
type Set = (partial: Partial<WhisperFields>) => void;

export interface WhisperActions {
  startWhisper(roomId: string): void;
  stopWhisper(): void;
  startWhisperAll(roomIds: string[]): void;
  stopWhisperAll(): void;
}

export function whisperActions(get: Get, set: Set, deps: WhisperDeps): WhisperActions {
  // The room each whisper was started from: its stop must name the same route even if the user
  // has changed rooms since, or the service would keep routing.
  const startedFrom = new Map<string, string>();
  let setGeneration = 0;

  /** One request, repeated while the service has no producer of ours yet and the whisper is still wanted. */
  const request = (fromRoomId: string, toRoomId: string, wanted: () => boolean, retries = 0) => {
    const socket = deps.socket();
    if (!socket || !wanted()) return;
    socket.emit('whisper:request', { fromRoomId, toRoomId }, (answer) => {
      if (answer?.error === 'no_producer' && retries < NO_PRODUCER_RETRIES && wanted())
        deps.after(NO_PRODUCER_RETRY_MS, () => request(fromRoomId, toRoomId, wanted, retries + 1));
    });
  };

  const stopRoute = (socket: WhisperSocket, toRoomId: string) => {
    const fromRoomId = startedFrom.get(toRoomId) ?? get().currentRoomId;
    startedFrom.delete(toRoomId);
    socket.emit('whisper:stop', { fromRoomId, toRoomId });
  };

  return {
    startWhisper(roomId) {
      const s = get();
      if (!s.currentRoomId || s.whisperAllActive || !deps.socket()) return;
      const from = s.currentRoomId;
      set({ whisperTarget: roomId });
      startedFrom.set(roomId, from);
      request(from, roomId, () => get().whisperTarget === roomId);
    },
    stopWhisper() {
      const s = get();
      if (!s.currentRoomId || !s.whisperTarget) return;
      const socket = deps.socket();
      if (!socket) return;
      stopRoute(socket, s.whisperTarget);
      set({ whisperTarget: null });
    },
    startWhisperAll(roomIds) {
      const s = get();
      const socket = deps.socket();
      if (!s.currentRoomId || s.whisperAllActive || roomIds.length === 0 || !socket) return;
      if (s.whisperTarget) stopRoute(socket, s.whisperTarget);
      const from = s.currentRoomId;
      const generation = ++setGeneration;
      set({ whisperTarget: null, whisperAllActive: true, whisperAllRoomIds: [...roomIds] });
      for (const roomId of roomIds) {
        startedFrom.set(roomId, from);
        request(from, roomId, () => get().whisperAllActive && setGeneration === generation);
      }
    },
    stopWhisperAll() {
      const s = get();
      if (!s.currentRoomId || !s.whisperAllActive) return;
      const socket = deps.socket();
      if (!socket) return;
      for (const roomId of s.whisperAllRoomIds) stopRoute(socket, roomId);
      set({ whisperAllActive: false, whisperAllRoomIds: [] });
    },
  };
}
