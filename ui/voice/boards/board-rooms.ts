// The rooms of a board's channel as the boards read them: display names, roots in the room list's
// order, the child rooms of a root.
import type { Room } from '../../core/api/types';
import { orderRooms } from '../../community/channels/rooms';

export const channelRooms = (rooms: readonly Room[], channelId: string) => rooms.filter((r) => r.channel_id === channelId);

/** Root rooms with the command room first, then in service order. */
export const rootRooms = (rooms: readonly Room[]) => orderRooms([...rooms], {}).filter((row) => row.isRoot).map((row) => row.room);

/** Every room, each root followed by its children (the room list's order). */
export const roomsInOrder = (rooms: readonly Room[]) => orderRooms([...rooms], {}).map((row) => row.room);

export const childRooms = (rooms: readonly Room[], rootId: string | null | undefined) => (rootId ? rooms.filter((r) => r.parent_id === rootId) : []);

export const displayName = (names: Record<string, string>, room: Pick<Room, 'id' | 'name'>) =>
  Object.prototype.hasOwnProperty.call(names, room.id) ? names[room.id] : room.name;
