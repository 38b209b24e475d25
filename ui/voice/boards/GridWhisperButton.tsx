// The hold-to-whisper button of a room card on the "Escuadrón" board: the room list's button with
// the card's wording, answering the mouse only.
import { primaryMouse, RoomWhisperButton } from '../whisper/WhisperButtons';
import { gridWhisperLabel } from './whisper-marks';

export function GridWhisperButton({ roomId }: { roomId: string }) {
  return <RoomWhisperButton roomId={roomId} label={gridWhisperLabel} accepts={primaryMouse} />;
}
