import { mayModerateVoice } from '../domain/permissions.js';
import type { RealtimeContext, ZSocket } from './context.js';
import { handle, idSchema, Refusal } from './payload.js';

// Module-level, so each schema is compiled once (see payload.ts).
const movePayload = {
  type: 'object',
  required: ['userId', 'fromRoomId', 'toRoomId'],
  properties: { userId: idSchema, fromRoomId: idSchema, toRoomId: idSchema },
} as const;

const disconnectPayload = {
  type: 'object',
  required: ['roomId', 'userId'],
  properties: { roomId: idSchema, userId: idSchema },
} as const;

export function registerModerationHandlers(ctx: RealtimeContext, socket: ZSocket): void {
  const moderatorId = socket.data.userId;

  /** The moderator must sit in the room, hold the right, and the target must be in that room too. */
  const targetSockets = (roomId: string, targetId: string): { channelId: string; sockets: string[] } => {
    if (ctx.occupancy.roomOf(socket.id) !== roomId) throw new Refusal('not_in_room');
    const room = ctx.rooms.byId(roomId);
    if (!room) throw new Refusal('room_not_found');
    const me = ctx.members.membership(room.channel_id, moderatorId);
    if (!me || !mayModerateVoice(me.role, me.permissions)) throw new Refusal('forbidden');
    const channel = ctx.channels.byId(room.channel_id);
    if (channel && channel.owner_id === targetId && me.role !== 'owner') throw new Refusal('forbidden');
    const sockets = ctx.occupancy.socketsOfUserIn(targetId, roomId);
    if (sockets.length === 0) throw new Refusal('target_not_in_room');
    return { channelId: room.channel_id, sockets };
  };

  handle<{ userId: string; fromRoomId: string; toRoomId: string }>(socket, ctx.log, 'mod:move-user', movePayload, ({ userId, fromRoomId, toRoomId }) => {
    if (fromRoomId === toRoomId) throw new Refusal('same_room');
    ctx.spend(moderatorId, 'mod:move-user');
    const { channelId, sockets } = targetSockets(fromRoomId, userId);
    const to = ctx.rooms.byId(toRoomId);
    if (!to) throw new Refusal('room_not_found');
    if (to.channel_id !== channelId) throw new Refusal('foreign_room');
    const by = ctx.users.byId(moderatorId)?.username;
    for (const id of sockets) ctx.socket(id)?.emit('room:force-move', by === undefined ? { toRoomId } : { toRoomId, by });
    ctx.log.info({ moderatorId, userId, fromRoomId, toRoomId }, 'moderator move');
  });

  handle<{ roomId: string; userId: string }>(socket, ctx.log, 'mod:disconnect-user', disconnectPayload, async ({ roomId, userId }) => {
    ctx.spend(moderatorId, 'mod:disconnect-user');
    const { sockets } = targetSockets(roomId, userId);
    // Enforced here rather than trusting the target's client to leave.
    const by = ctx.users.byId(moderatorId)?.username;
    await Promise.all(sockets.map((id) => ctx.forceOut(id, by)));
    ctx.log.info({ moderatorId, userId, roomId }, 'moderator disconnect');
  });
}
