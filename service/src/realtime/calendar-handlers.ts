import { calendarRoom, type RealtimeContext, type ZSocket } from './context.js';
import { handle, idSchema, Refusal } from './payload.js';

// Module-level, so the schema is compiled once (see payload.ts).
const calendarPayload = {
  type: 'object',
  required: ['channelId'],
  properties: { channelId: idSchema },
} as const;

/**
 * A calendar window follows its channel's events and availability while open. Only members may
 * follow; losing the membership takes the user's connections out at once (rest-reactions.ts).
 */
export function registerCalendarHandlers(ctx: RealtimeContext, socket: ZSocket): void {
  const userId = socket.data.userId;

  handle<{ channelId: string }>(socket, ctx.log, 'event:join', calendarPayload, ({ channelId }) => {
    ctx.spend(userId, 'event:join');
    if (!ctx.channels.byId(channelId)) throw new Refusal('Canal no encontrado');
    if (!ctx.members.membership(channelId, userId)) throw new Refusal('No sos miembro de este canal');
    socket.join(calendarRoom(channelId));
  });

  handle<{ channelId: string }>(socket, ctx.log, 'event:leave', calendarPayload, ({ channelId }) => {
    ctx.spend(userId, 'event:leave');
    socket.leave(calendarRoom(channelId));
  });
}
