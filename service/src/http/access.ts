import type { Channels, ChannelRow, Membership } from '../store/channels.js';
import { mayManage, type Permission } from '../domain/permissions.js';
import { forbidden, notFound } from './errors.js';

/** Loads the channel and the caller's membership, refusing unknown channels and non-members. */
export function memberOf(channels: Channels, channelId: string, userId: string): { channel: ChannelRow; me: Membership } {
  const channel = channels.byId(channelId);
  if (!channel) throw notFound('Canal no encontrado');
  const me = channels.membership(channelId, userId);
  if (!me) throw forbidden('No sos miembro de este canal');
  return { channel, me };
}

export function requirePermission(me: Membership, needed: Permission): void {
  if (!mayManage(me.role, me.permissions, needed)) throw forbidden('No tenés permiso para hacer esto');
}

export const idParam = { type: 'string', minLength: 1, maxLength: 64 } as const;
