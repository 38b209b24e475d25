// Who may change an event, as the service decides it; the controls follow so that only working ones show.
import { mayManageIn } from '../../core/api/permissions';
import type { Channel, ChannelRole } from '../../core/api/types';
import type { CalendarEvent } from './records';

/** The creator, the channel's owners and admins (by the channel record or the member list), and holders of manage_events. */
export function mayChangeEvent(
  event: Pick<CalendarEvent, 'creator_id'>,
  userId: string | null | undefined,
  role: ChannelRole,
  channel: Channel | undefined,
): boolean {
  if (!userId) return false;
  if (event.creator_id === userId) return true;
  if (role === 'owner' || role === 'admin') return true;
  return mayManageIn(channel, 'manage_events', userId);
}
