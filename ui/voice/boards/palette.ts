// Colours of the boards: one per room by its place in the channel's list, one per crew member by name.
import type { Room } from '../../core/api/types';

// amber, sky, pink, violet, orange, cyan, rose, indigo
export const ROOM_PALETTE = ['#f59e0b', '#0ea5e9', '#ec4899', '#8b5cf6', '#f97316', '#06b6d4', '#f43f5e', '#6366f1'] as const;
export const CREW_PALETTE = ['#f43f5e', '#f59e0b', '#10b981', '#06b6d4', '#8b5cf6', '#ec4899', '#0ea5e9', '#84cc16'] as const;

/** The room's index in the channel's room list modulo 8; a room not in the list takes the first colour. */
export function roomColour(rooms: readonly Pick<Room, 'id'>[], roomId: string): string {
  const index = rooms.findIndex((r) => r.id === roomId);
  return ROOM_PALETTE[Math.max(0, index) % ROOM_PALETTE.length];
}

/** Name hash: ×31 plus the character code, wrapped to signed 32 bits; absolute value modulo 8. */
export function crewColour(name: string): string {
  let h = 0;
  for (let i = 0; i < name.length; i++) h = (Math.imul(h, 31) + name.charCodeAt(i)) | 0;
  return CREW_PALETTE[Math.abs(h) % CREW_PALETTE.length];
}
