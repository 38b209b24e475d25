// Which rooms a whisper trigger speaks to, and which rooms count as "the others".
import type { Binding, Bindings } from '../bindings/binding';
import { orderRooms } from '../../community/channels/rooms';
import type { Room } from '../../core/api/types';

/**
 * A "whisper to all" binding takes every other room; otherwise the first keybind that matches takes
 * the other rooms it lists, in the others' order. Null when the input whispers to no room here.
 */
export function resolveWhisperRooms(b: Bindings, matches: (binding: Binding) => boolean, otherRooms: readonly string[]): string[] | null {
  let rooms: string[];
  if (b.whisperAll.some(matches)) rooms = [...otherRooms];
  else {
    const keybind = b.whisperKeybinds.find((k) => k.binding.some(matches));
    if (!keybind) return null;
    const chosen = new Set(b.whisperRooms[keybind.id] ?? []);
    rooms = otherRooms.filter((id) => chosen.has(id));
  }
  return rooms.length > 0 ? rooms : null;
}

/** The channel's rooms other than the current one, in the room tree's order (sub-rooms after their parent). */
export function otherRoomIds(rooms: readonly Room[], channelId: string | null, currentRoomId: string | null): string[] {
  const inChannel = rooms.filter((r) => r.channel_id === channelId);
  return orderRooms(inChannel, {})
    .map((row) => row.room.id)
    .filter((id) => id !== currentRoomId);
}
