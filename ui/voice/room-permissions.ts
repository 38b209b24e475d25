// The room list's permission rules, by their names in voice; the rules themselves are the channel's.
import type { Channel } from '../core/api/types';
import { mayManageIn, mayModerateVoiceIn } from '../core/api/permissions';

/** Rooms are made in the channel settings; the empty list leads there whoever may make them. */
export function mayManageRooms(channel: Channel | undefined): boolean {
  return mayManageIn(channel, 'manage_rooms');
}

/** Dragging others to another room and disconnecting them. */
export function canModerate(channel: Channel | undefined): boolean {
  return mayModerateVoiceIn(channel);
}
