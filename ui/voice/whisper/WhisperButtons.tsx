// Hold-to-whisper buttons of the room list: one per other room, and the fleet button for all of them.
import type React from 'react';
import { bindingsLabel } from '../bindings/binding';
import { useBindingStore } from '../bindings/bindingStore';
import { useVoiceStore } from '../voiceStore';

/** The keybinds that whisper to a room, as their bindings read. */
export function roomKeybindLabel(roomId: string, b: ReturnType<typeof useBindingStore.getState>['bindings']): string {
  return b.whisperKeybinds
    .filter((k) => k.binding.length > 0 && (b.whisperRooms[k.id] ?? []).includes(roomId))
    .map((k) => bindingsLabel(k.binding))
    .join(' / ');
}

/** A room is outlined while it is whispered to, or while it whispers to us. */
export function isWhisperHighlighted(roomId: string, v: { whisperTarget: string | null; whisperAllActive: boolean; whisperAllRoomIds: string[]; whisperNotification: { fromRoomId: string } | null }): boolean {
  return v.whisperTarget === roomId || (v.whisperAllActive && v.whisperAllRoomIds.includes(roomId)) || v.whisperNotification?.fromRoomId === roomId;
}

const primaryOrTouch = (e: React.PointerEvent) => e.pointerType === 'touch' || e.button === 0;
/** The boards' buttons answer the mouse's primary button only. */
export const primaryMouse = (e: React.PointerEvent) => e.pointerType !== 'touch' && e.button === 0;

/** Press, release and leave handlers of a hold button; the click never reaches the row under it. */
function holdHandlers(start: () => void, stop: () => void, leave: () => void, accepts: (e: React.PointerEvent) => boolean = primaryOrTouch) {
  return {
    onPointerDown(e: React.PointerEvent) {
      e.stopPropagation();
      if (!accepts(e)) return;
      e.preventDefault();
      start();
    },
    onPointerUp(e: React.PointerEvent) {
      e.stopPropagation();
      stop();
    },
    onPointerCancel: stop,
    onPointerLeave: leave,
    onClick(e: React.MouseEvent) {
      e.stopPropagation();
    },
    onKeyDown(e: React.KeyboardEvent) {
      e.stopPropagation();
    },
  };
}

/** The words of a room's hold button: whether this room is the one being whispered to, and its keys. */
export type WhisperLabel = (mine: boolean, keys: string) => string;
const roomListLabel: WhisperLabel = (mine, keys) => (mine ? 'Whisper…' : keys ? `Whisper · ${keys}` : 'Whisper');

export function RoomWhisperButton({ roomId, label = roomListLabel, accepts = primaryOrTouch }: { roomId: string; label?: WhisperLabel; accepts?: (e: React.PointerEvent) => boolean }) {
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
        accepts,
      )}
    >
      {label(mine, keys)}
    </button>
  );
}

export function FleetWhisperButton({ otherRooms }: { otherRooms: string[] }) {
  const active = useVoiceStore((s) => s.whisperAllActive);
  const all = useBindingStore((s) => s.bindings.whisperAll);
  const stop = () => useVoiceStore.getState().stopWhisperAll();
  return (
    <button
      className={`fleet-btn${active ? ' active' : ''}`}
      data-whisper-fleet
      {...holdHandlers(() => useVoiceStore.getState().startWhisperAll(otherRooms), stop, () => useVoiceStore.getState().whisperAllActive && stop())}
    >
      {active ? 'Whisper a flota…' : all.length > 0 ? `Whisper a flota · ${bindingsLabel(all)}` : 'Whisper a flota'}
    </button>
  );
}
