// How whispers show on the boards: which rooms the user whispers to, how a card's button reads,
// and the colour of a room card on the "Escuadrón" board.
export interface OutgoingWhisper {
  whisperTarget: string | null;
  whisperAllActive: boolean;
  whisperAllRoomIds: readonly string[];
}

/** The single target, or a room of the active set. */
export const isWhisperTarget = (roomId: string, v: OutgoingWhisper) =>
  v.whisperTarget === roomId || (v.whisperAllActive && v.whisperAllRoomIds.includes(roomId));

export const isWhisperingOut = (v: OutgoingWhisper) => v.whisperTarget !== null || v.whisperAllActive;

/** "▶ Whisper…" while targeted; else "▶ Whisper", with the bound keys in brackets when a keybind includes the room. */
export function gridWhisperLabel(targeted: boolean, keys: string): string {
  if (targeted) return '▶ Whisper…';
  return keys ? `▶ Whisper [${keys}]` : '▶ Whisper';
}

export type CardTint = 'emerald' | 'amber' | null;

/**
 * Emerald: the current room while the user whispers out, and rooms whispering into it. Amber: every
 * targeted room, and the current room while it only receives.
 */
export function cardTint(roomId: string, currentRoomId: string | null, v: OutgoingWhisper, incoming: readonly string[]): CardTint {
  if (roomId === currentRoomId) {
    if (isWhisperingOut(v)) return 'emerald';
    return incoming.length > 0 ? 'amber' : null;
  }
  if (incoming.includes(roomId)) return 'emerald';
  return isWhisperTarget(roomId, v) ? 'amber' : null;
}
