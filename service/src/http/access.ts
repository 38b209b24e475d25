import { mayManage, type Permission } from '../domain/permissions.js';
import type { ChannelRow } from '../store/channels.js';
import type { Membership } from '../store/members.js';
import type { Stores } from '../store/stores.js';
import { forbidden, notFound } from './errors.js';

/** Loads the channel and the caller's membership, refusing unknown channels and non-members. */
export function memberOf(
  { channels, members }: Pick<Stores, 'channels' | 'members'>, channelId: string, userId: string,
): { channel: ChannelRow; me: Membership } {
  const channel = channels.byId(channelId);
  if (!channel) throw notFound('Canal no encontrado');
  const me = members.membership(channelId, userId);
  if (!me) throw forbidden('No sos miembro de este canal');
  return { channel, me };
}

export function requirePermission(me: Membership, needed: Permission): void {
  if (!mayManage(me.role, me.permissions, needed)) throw forbidden('No tenés permiso para hacer esto');
}
