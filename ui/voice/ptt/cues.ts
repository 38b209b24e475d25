// The program's one set of cue timers, wired to the settings, the joined room and the socket, and
// the room's beeps and QSLs as heard from other users.
import { getSocket } from '../../core/realtime/socket';
import { registerRealtimeListeners } from '../../core/realtime/listeners';
import { useSettingsStore } from '../../core/stores/settingsStore';
import { playSound, SOUNDS } from '../cue-player';
import { useVoiceStore } from '../voiceStore';
import { TransmitCues } from './transmit-cues';

export const transmitCues = new TransmitCues({
  now: () => performance.now(),
  settings: () => useSettingsStore.getState(),
  roomId: () => useVoiceStore.getState().currentRoomId,
  send: (event, payload) => void getSocket()?.emit(event, payload),
  play: (path, volume) => void playSound(path, volume),
});

/** Other users' cues play whether or not this user sends their own. */
export function registerRoomCueListeners(): () => void {
  return registerRealtimeListeners({
    'ptt:beep': () => void playSound(SOUNDS.piribi, useSettingsStore.getState().pttRoomBeepVolume),
    'ptt:qsl': () => void playSound(SOUNDS.qsl, useSettingsStore.getState().pttQslVolume),
  });
}
