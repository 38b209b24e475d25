import { chatScope, checkMessage, pageSize, SENDING_TOO_FAST } from '../domain/messages.js';
import { mayManage } from '../domain/permissions.js';
import type { Membership } from '../store/members.js';
import { chatRoom, type RealtimeContext, type ZSocket } from './context.js';
import { handle, idSchema, parseBefore, Refusal } from './payload.js';

// Module-level, so each schema is compiled once (see payload.ts).
const roomIdField = { type: ['string', 'null'], minLength: 1, maxLength: 64 } as const;

const scopePayload = {
  type: 'object',
  required: ['channelId'],
  properties: { channelId: idSchema, roomId: roomIdField },
} as const;

const historyPayload = {
  type: 'object',
  required: ['channelId'],
  properties: {
    channelId: idSchema,
    roomId: roomIdField,
    limit: { type: 'integer', minimum: 1 },
    before: { type: ['string', 'null'], maxLength: 64 },
  },
} as const;

// The length rule itself is checked after trimming, with a text the sender can read.
const sendPayload = {
  type: 'object',
  required: ['channelId', 'content'],
  properties: { channelId: idSchema, roomId: roomIdField, content: { type: 'string', maxLength: 100_000 } },
} as const;

const typingPayload = {
  type: 'object',
  required: ['channelId', 'typing'],
  properties: { channelId: idSchema, roomId: roomIdField, typing: { type: 'boolean' } },
} as const;

const deletePayload = {
  type: 'object',
  required: ['messageId'],
  properties: { messageId: idSchema },
} as const;

interface ScopePayload {
  channelId: string;
  roomId?: string | null;
}

export function registerChatHandlers(ctx: RealtimeContext, socket: ZSocket): void {
  const userId = socket.data.userId;

  /** Checked on every request: membership can end while the socket stays connected. */
  const enter = ({ channelId, roomId = null }: ScopePayload): { me: Membership; roomId: string | null; scope: string } => {
    if (!ctx.channels.byId(channelId)) throw new Refusal('Canal no encontrado');
    const me = ctx.members.membership(channelId, userId);
    if (!me) throw new Refusal('No sos miembro de este canal');
    if (roomId !== null) {
      const room = ctx.rooms.byId(roomId);
      if (!room || room.channel_id !== channelId) throw new Refusal('Sala no encontrada');
      if (room.parent_id !== null) throw new Refusal('Solo las salas principales tienen chat');
    }
    return { me, roomId, scope: chatScope(channelId, roomId) };
  };

  handle<ScopePayload>(socket, ctx.log, 'chat:join', scopePayload, (p) => {
    socket.join(chatRoom(enter(p).scope));
  });

  handle<ScopePayload>(socket, ctx.log, 'chat:leave', scopePayload, ({ channelId, roomId = null }) => {
    socket.leave(chatRoom(chatScope(channelId, roomId)));
  });

  handle<ScopePayload & { limit?: number; before?: string | null }>(socket, ctx.log, 'chat:history', historyPayload, (p) => {
    const { roomId } = enter(p);
    return ctx.chat.page(p.channelId, roomId, pageSize(p.limit), parseBefore(p.before));
  });

  handle<ScopePayload & { content: string }>(socket, ctx.log, 'chat:send', sendPayload, (p) => {
    const { roomId, scope } = enter(p);
    const text = checkMessage(p.content);
    if (!text.ok) throw new Refusal(text.error);
    if (!ctx.chatLimiter.take(userId)) throw new Refusal(SENDING_TOO_FAST);
    const message = ctx.chat.add(p.channelId, roomId, userId, text.value);
    // The sender sees it come back even without having joined the scope.
    ctx.io.to([chatRoom(scope), socket.id]).emit('chat:message', message);
  });

  handle<ScopePayload & { typing: boolean }>(socket, ctx.log, 'chat:typing', typingPayload, (p) => {
    const { roomId, scope } = enter(p);
    const user = ctx.users.byId(userId);
    if (!user) return;
    ctx.relayLatest(userId, 'chat:typing', `${socket.id}\n${scope}`, () => {
      if (socket.connected) socket.to(chatRoom(scope)).emit('chat:typing', { channelId: p.channelId, roomId, userId, username: user.username, typing: p.typing });
    });
  });

  // The author may take back their own message; removing others' needs manage_messages.
  handle<{ messageId: string }>(socket, ctx.log, 'chat:delete', deletePayload, ({ messageId }) => {
    const message = ctx.chat.byId(messageId);
    if (!message) throw new Refusal('Mensaje no encontrado');
    const { scope, me } = enter({ channelId: message.channelId, roomId: message.roomId });
    if (message.userId !== userId && !mayManage(me.role, me.permissions, 'manage_messages')) {
      throw new Refusal('No tenés permiso para hacer esto');
    }
    if (!ctx.chat.delete(messageId)) throw new Refusal('Mensaje no encontrado');
    ctx.io.to([chatRoom(scope), socket.id]).emit('chat:message-deleted', { id: messageId, channelId: message.channelId, roomId: message.roomId });
  });
}
