// Local speaking state from the gate, and its relay to the room.
import { getSocket } from '../core/realtime/socket';
import { useVoiceStore } from './voiceStore';

interface TransmitFlags {
  isMuted: boolean;
  pttHeld: boolean;
  hardMuted: boolean;
  deafened: boolean;
}

type SpeakingVoiceState = TransmitFlags & {
  currentRoomId: string | null;
  localSpeaking: boolean;
  setLocalSpeaking(speaking: boolean): void;
};

const voice = () => useVoiceStore.getState() as unknown as SpeakingVoiceState;

/** Whether sound may go out now: open microphone or push-to-talk held, and neither muted nor deafened. */
export function mayTransmit(v: TransmitFlags): boolean {
  return (v.isMuted || v.pttHeld) && !v.hardMuted && !v.deafened;
}

/** A "speaking" report of the gate. */
export function onGateSpeaking(speaking: boolean): void {
  const v = voice();
  v.setLocalSpeaking(mayTransmit(v) ? speaking : false);
}

/**
 * Sends "user:speaking" whenever the local speaking state or the room changes while a room is
 * joined (once on joining too). Also drops the local indicator as soon as the user may no longer
 * transmit, so others never see a muted user as speaking. Returns the unsubscribe function.
 */
export function startSpeakingSync(): () => void {
  let sent: { roomId: string; speaking: boolean } | null = null;
  const sync = () => {
    const v = voice();
    if (v.localSpeaking && !mayTransmit(v)) {
      v.setLocalSpeaking(false);
      return; // the change re-enters sync
    }
    if (!v.currentRoomId) {
      sent = null;
      return;
    }
    if (sent && sent.roomId === v.currentRoomId && sent.speaking === v.localSpeaking) return;
    const socket = getSocket();
    if (!socket) return;
    sent = { roomId: v.currentRoomId, speaking: v.localSpeaking };
    socket.emit('user:speaking', { roomId: v.currentRoomId, speaking: v.localSpeaking });
  };
  sync();
  return useVoiceStore.subscribe(sync);
}
