import type { Channel } from '../../core/api/types';

/** Who may hand out the channel's code: its owner, admins, and roles granted invitations. */
export function mayInvite(channel: Channel, userId: string | null | undefined): boolean {
  if (userId && channel.owner_id === userId) return true;
  if (channel.my_role === 'owner' || channel.my_role === 'admin') return true;
  return channel.my_permissions?.includes('create_invite') ?? false;
}
