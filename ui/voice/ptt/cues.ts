// The program's one set of cue timers, wired to the settings, the joined room and the socket, and
// the room's beeps and QSLs as heard from other users.
import { getSocket } from '../../core/realtime/socket';
import { registerRealtimeListeners } from '../../core/realtime/listeners';
import { useSettingsStore } from '../../core/stores/settingsStore';
import { playSound, SOUNDS } from '../playback/cue-player';
import { useVoiceStore } from '../voiceStore';
import { TransmitCues } from './transmit-cues';
import { PeerCueSpacing } from './peer-cues';

export const transmitCues = new TransmitCues({
  now: () => performance.now(),
  settings: () => useSettingsStore.getState(),
  roomId: () => useVoiceStore.getState().currentRoomId,
  send: (event, payload) => void getSocket()?.emit(event, payload),
  play: (path, volume) => void playSound(path, volume),
});

/** The spacing of the cues played for other users, shared by the room's beeps and its join tones. */
export const peerCues = new PeerCueSpacing(() => performance.now());

/** Other users' cues play whether or not this user sends their own. */
export function registerRoomCueListeners(): () => void {
  return registerRealtimeListeners({
    'ptt:beep': (p?: { userId?: string }) => {
      if (peerCues.allow('beep', p?.userId)) void playSound(SOUNDS.piribi, useSettingsStore.getState().pttRoomBeepVolume);
    },
    'ptt:qsl': (p?: { userId?: string }) => {
      if (peerCues.allow('qsl', p?.userId)) void playSound(SOUNDS.qsl, useSettingsStore.getState().pttQslVolume);
    },
  });
}
