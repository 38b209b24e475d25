// Incoming whispers: the notification card with its ding, and which rooms are whispering into ours.
import { create } from 'zustand';
import { registerRealtimeListeners } from '../../core/realtime/listeners';
import { useOwnStatusStore } from '../../core/people/ownStatus';
import { useVoiceStore, type WhisperNotification } from '../voiceStore';

export const NOTIFICATION_MS = 8000;

/** Rooms whispering into the current room; emptied when the room changes. */
export const useIncomingWhisperStore = create<{ fromRoomIds: string[] }>()(() => ({ fromRoomIds: [] }));

export interface IncomingDeps {
  ding(): void;
  after(ms: number, fn: () => void): void;
}

export function incomingWhisperHandlers(deps: IncomingDeps) {
  return {
    'whisper:incoming'(p: { fromUserId?: unknown; fromUsername?: unknown; fromRoomId?: unknown } | undefined) {
      if (!p || typeof p.fromRoomId !== 'string') return;
      const n: WhisperNotification = {
        fromUserId: String(p.fromUserId ?? ''),
        fromUsername: String(p.fromUsername ?? ''),
        fromRoomId: p.fromRoomId,
      };
      useVoiceStore.getState().setWhisperNotification(n);
      if (useOwnStatusStore.getState().status !== 'dnd') deps.ding();
      // Each whisper has its own timer, which clears whatever notification is current by then.
      deps.after(NOTIFICATION_MS, () => useVoiceStore.getState().setWhisperNotification(null));
      const from = p.fromRoomId;
      useIncomingWhisperStore.setState((s) => (s.fromRoomIds.includes(from) ? s : { fromRoomIds: [...s.fromRoomIds, from] }));
    },
    'whisper:ended'(p: { fromRoomId?: unknown } | undefined) {
      const from = p?.fromRoomId;
      useIncomingWhisperStore.setState((s) => ({ fromRoomIds: s.fromRoomIds.filter((id) => id !== from) }));
    },
  };
}

export function registerIncomingWhispers(deps: IncomingDeps): () => void {
  const off = registerRealtimeListeners(incomingWhisperHandlers(deps));
  const unsubscribe = useVoiceStore.subscribe((s, prev) => {
    if (s.currentRoomId !== prev.currentRoomId) useIncomingWhisperStore.setState({ fromRoomIds: [] });
  });
  return () => {
    off();
    unsubscribe();
  };
}
