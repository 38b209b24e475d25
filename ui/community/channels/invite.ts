import { mayManageIn } from '../../core/api/permissions';
import type { Channel } from '../../core/api/types';

/** Who may hand out the channel's code: its owner, admins, and roles granted invitations. */
export function mayInvite(channel: Channel, userId: string | null | undefined): boolean {
  return mayManageIn(channel, 'create_invite', userId);
}
