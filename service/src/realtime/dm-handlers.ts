import { checkMessage, pageSize, SENDING_TOO_FAST } from '../domain/messages.js';
import { userRoom, type RealtimeContext, type ZSocket } from './context.js';
import { handle, idSchema, parseBefore, Refusal } from './payload.js';

// Module-level, so each schema is compiled once (see payload.ts).
const historyPayload = {
  type: 'object',
  required: ['withUserId'],
  properties: { withUserId: idSchema, before: { type: ['string', 'null'], maxLength: 64 }, limit: { type: 'integer', minimum: 1 } },
} as const;

const sendPayload = {
  type: 'object',
  required: ['toUserId', 'content'],
  properties: { toUserId: idSchema, content: { type: 'string', maxLength: 100_000 } },
} as const;

const readPayload = {
  type: 'object',
  required: ['withUserId'],
  properties: { withUserId: idSchema },
} as const;

const deletePayload = {
  type: 'object',
  required: ['messageId'],
  properties: { messageId: idSchema },
} as const;

export function registerDmHandlers(ctx: RealtimeContext, socket: ZSocket): void {
  const userId = socket.data.userId;

  const peer = (peerId: string) => {
    if (peerId === userId) throw new Refusal('No podés enviarte mensajes directos a vos mismo');
    if (!ctx.users.byId(peerId)) throw new Refusal('Usuario no encontrado');
  };

  // Reading needs no current tie: the conversation is the reader's own.
  handle<{ withUserId: string; before?: string | null; limit?: number }>(socket, ctx.log, 'dm:history', historyPayload, (p) => {
    peer(p.withUserId);
    return ctx.directMessages.page(userId, p.withUserId, pageSize(p.limit), parseBefore(p.before));
  });

  // Friends may write to each other, and so may members of a common channel (the member menu offers it).
  handle<{ toUserId: string; content: string }>(socket, ctx.log, 'dm:send', sendPayload, ({ toUserId, content }) => {
    peer(toUserId);
    if (!ctx.friends.areFriends(userId, toUserId) && !ctx.members.shareAChannel(userId, toUserId)) {
      throw new Refusal('Solo podés enviar mensajes directos a tus amigos o a miembros de tus canales');
    }
    const text = checkMessage(content);
    if (!text.ok) throw new Refusal(text.error);
    if (!ctx.dmLimiter.take(userId)) throw new Refusal(SENDING_TOO_FAST);
    const message = ctx.directMessages.add(userId, toUserId, text.value);
    ctx.io.to([userRoom(userId), userRoom(toUserId)]).emit('dm:message', message);
  });

  // Only the author may take a direct message back; both sides see it as deleted.
  handle<{ messageId: string }>(socket, ctx.log, 'dm:delete', deletePayload, ({ messageId }) => {
    const message = ctx.directMessages.byId(messageId);
    if (!message || message.fromUserId !== userId) throw new Refusal('Mensaje no encontrado');
    if (message.deletedAt) return;
    ctx.spend(userId, 'dm:delete');
    const deleted = ctx.directMessages.delete(messageId, Date.now());
    if (deleted) ctx.io.to([userRoom(userId), userRoom(message.toUserId)]).emit('dm:deleted', deleted);
  });

  handle<{ withUserId: string }>(socket, ctx.log, 'dm:read', readPayload, ({ withUserId }) => {
    peer(withUserId);
    ctx.spend(userId, 'dm:read');
    ctx.directMessages.markRead(userId, withUserId, Date.now());
    socket.to(userRoom(userId)).emit('dm:read', { withUserId });
  });
}
