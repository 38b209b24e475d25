// The hold-to-whisper button of a room card on the "Escuadrón" board: the room list's button with
// the card's wording, answering the mouse only.
import { useBindingStore } from '../bindings/bindingStore';
import { holdHandlers, primaryMouse, roomKeybindLabel } from '../whisper/WhisperButtons';
import { useVoiceStore } from '../voiceStore';
import { gridWhisperLabel } from './whisper-marks';

export function GridWhisperButton({ roomId }: { roomId: string }) {
  const target = useVoiceStore((s) => s.whisperTarget);
  const setActive = useVoiceStore((s) => s.whisperAllActive);
  const keys = useBindingStore((s) => roomKeybindLabel(roomId, s.bindings));
  const mine = target === roomId;
  const stop = () => useVoiceStore.getState().stopWhisper();
  return (
    <button
      className={`ghost whisper-btn${mine ? ' active' : ''}${setActive ? ' off' : ''}`}
      data-whisper-room={roomId}
      title="Mantené para hablar solo a esta sala"
      {...holdHandlers(
        () => useVoiceStore.getState().startWhisper(roomId),
        stop,
        () => {
          const v = useVoiceStore.getState();
          if (v.whisperTarget === roomId && !v.whisperAllActive) stop();
        },
        primaryMouse,
      )}
    >
      {gridWhisperLabel(mine, keys)}
    </button>
  );
}
