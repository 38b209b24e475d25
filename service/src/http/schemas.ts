// Request shapes shared by several groups of routes.
import { PICTURE_UPLOAD_MAX_CHARS } from '../domain/pictures.js';

export const idParam = { type: 'string', minLength: 1, maxLength: 64 } as const;

/** Names are trimmed and checked by the route; the schema only bounds what is read. */
export const nameField = { type: 'string', maxLength: 256 } as const;

/** A picture (a data URL is re-encoded, so it may be large), checked by the route, or null to remove it. */
export const imageField = { type: ['string', 'null'], maxLength: PICTURE_UPLOAD_MAX_CHARS } as const;

export const channelParams = { type: 'object', required: ['channelId'], properties: { channelId: idParam } } as const;
export const memberParams = {
  type: 'object', required: ['channelId', 'userId'], properties: { channelId: idParam, userId: idParam },
} as const;
export const roomParams = {
  type: 'object', required: ['channelId', 'roomId'], properties: { channelId: idParam, roomId: idParam },
} as const;
export const roleParams = {
  type: 'object', required: ['channelId', 'roleId'], properties: { channelId: idParam, roleId: idParam },
} as const;

export type ChannelParams = { Params: { channelId: string } };
export type MemberParams = { Params: { channelId: string; userId: string } };
export type RoomParams = { Params: { channelId: string; roomId: string } };
export type RoleParams = { Params: { channelId: string; roleId: string } };
