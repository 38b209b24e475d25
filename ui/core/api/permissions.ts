// What this user may do in a channel, mirrored from the service's rules so that only the controls
// that will work are shown. The service still decides every request.
import type { Channel } from './types';

export type ChannelPermission =
  | 'manage_channel' | 'manage_roles' | 'manage_rooms' | 'manage_members' | 'manage_plugins' | 'manage_messages'
  | 'create_invite' | 'mute_members' | 'move_members' | 'manage_events' | 'manage_documents';

/** The owner, by the flag, the role or the owner id. */
export function isChannelOwner(channel: Channel | undefined, userId?: string | null): boolean {
  return !!channel && (channel.is_owner === true || channel.my_role === 'owner' || (!!userId && channel.owner_id === userId));
}

/** The owner or an admin: the ranks that manage the channel itself. */
export function hasManagerRank(channel: Channel | undefined, userId?: string | null): boolean {
  return isChannelOwner(channel, userId) || channel?.my_role === 'admin';
}

/** Management actions: the owner, an admin, or a role granting the permission. */
export function mayManageIn(channel: Channel | undefined, needed: ChannelPermission, userId?: string | null): boolean {
  return hasManagerRank(channel, userId) || !!channel?.my_permissions?.includes(needed);
}

/** Moving and disconnecting others in voice: the owner or a holder of move_members; an admin rank alone is not enough. */
export function mayModerateVoiceIn(channel: Channel | undefined, userId?: string | null): boolean {
  return isChannelOwner(channel, userId) || !!channel?.my_permissions?.includes('move_members');
}
