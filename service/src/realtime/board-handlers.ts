import { checkNotes, checkPoint, checkSegment } from '../domain/boards.js';
import { RATE_LIMITED } from './event-budget.js';
import { notesRoom, whiteboardRoom, type RealtimeContext, type ZSocket } from './context.js';
import { handle, idSchema, Refusal } from './payload.js';

// Module-level, so each schema is compiled once (see payload.ts). Segments, positions and texts
// are checked by the domain rules, with texts the sender can read.
const channelPayload = { type: 'object', required: ['channelId'], properties: { channelId: idSchema } } as const;
const drawPayload = { type: 'object', required: ['channelId', 'segment'], properties: { channelId: idSchema } } as const;
const cursorPayload = { type: 'object', required: ['channelId', 'x', 'y'], properties: { channelId: idSchema } } as const;
// The length rule counts UTF-16 units, which a schema's maxLength does not; this only bounds what is read.
const notesPayload = {
  type: 'object', required: ['channelId', 'content'], properties: { channelId: idSchema, content: { type: 'string', maxLength: 200_000 } },
} as const;

export const NOT_ON_WHITEBOARD = 'No abriste la pizarra de este canal';
export const NOT_IN_NOTES = 'No abriste las notas de este canal';

/**
 * A channel's whiteboard and notes. Members join a scope and get its state; what one connection
 * sends reaches the others in the scope, never the sender (its own text box or canvas already
 * shows it, and an echo would overwrite what it is still typing). Only joined connections may
 * send: losing the membership leaves every scope of the channel at once (rest-reactions.ts).
 */
export function registerBoardHandlers(ctx: RealtimeContext, socket: ZSocket): void {
  const userId = socket.data.userId;

  const admit = (channelId: string, kind: 'whiteboard:join' | 'notes:join') => {
    ctx.spend(userId, kind);
    if (!ctx.channels.byId(channelId)) throw new Refusal('Canal no encontrado');
    if (!ctx.members.membership(channelId, userId)) throw new Refusal('No sos miembro de este canal');
  };
  const joined = (room: string, refusal: string) => {
    if (!socket.rooms.has(room)) throw new Refusal(refusal);
  };
  /** Per connection: one busy window must not starve the user's others. */
  const take = (kind: 'whiteboard:draw') => {
    if (!ctx.budget.take(socket.id, kind)) throw new Refusal(RATE_LIMITED);
  };
  const cursorLeft = (channelId: string, gone: string | undefined) => {
    if (gone !== undefined) socket.to(whiteboardRoom(channelId)).emit('whiteboard:cursor-leave', { userId: gone });
  };

  // Joining again (after a reconnection, or twice) answers the state again.
  handle<{ channelId: string }>(socket, ctx.log, 'whiteboard:join', channelPayload, ({ channelId }) => {
    admit(channelId, 'whiteboard:join');
    socket.join(whiteboardRoom(channelId));
    socket.emit('whiteboard:init', { history: ctx.boards.history(channelId), cursors: ctx.boardCursors.list(channelId, userId) });
  });

  handle<{ channelId: string }>(socket, ctx.log, 'whiteboard:leave', channelPayload, ({ channelId }) => {
    socket.leave(whiteboardRoom(channelId));
    cursorLeft(channelId, ctx.boardCursors.drop(channelId, socket.id));
  });

  handle<{ channelId: string; segment: unknown }>(socket, ctx.log, 'whiteboard:draw', drawPayload, ({ channelId, segment }) => {
    joined(whiteboardRoom(channelId), NOT_ON_WHITEBOARD);
    take('whiteboard:draw');
    const checked = checkSegment(segment);
    if (!checked.ok) throw new Refusal(checked.error);
    ctx.boards.appendSegment(channelId, checked.value, ctx.config.whiteboardHistoryMax);
    socket.to(whiteboardRoom(channelId)).emit('whiteboard:draw', { segment: checked.value });
  });

  handle<{ channelId: string; x: unknown; y: unknown }>(socket, ctx.log, 'whiteboard:cursor', cursorPayload, ({ channelId, x, y }) => {
    const room = whiteboardRoom(channelId);
    joined(room, NOT_ON_WHITEBOARD);
    const point = checkPoint({ x, y });
    if (!point.ok) throw new Refusal(point.error);
    // Who it is comes from the connection, never from the payload.
    const user = ctx.users.byId(userId);
    if (!user) return;
    const cursor = { userId, username: user.username, ...point.value };
    // A position: over the budget only the latest waits, so the last place is never lost.
    ctx.relayLatest(socket.id, 'whiteboard:cursor', channelId, () => {
      if (!socket.connected || !socket.rooms.has(room)) return;
      ctx.boardCursors.set(channelId, socket.id, cursor);
      socket.to(room).emit('whiteboard:cursor', cursor);
    });
  });

  handle<{ channelId: string }>(socket, ctx.log, 'whiteboard:clear', channelPayload, ({ channelId }) => {
    joined(whiteboardRoom(channelId), NOT_ON_WHITEBOARD);
    ctx.spend(userId, 'whiteboard:clear');
    ctx.boards.clearHistory(channelId);
    socket.to(whiteboardRoom(channelId)).emit('whiteboard:clear');
  });

  handle<{ channelId: string }>(socket, ctx.log, 'notes:join', channelPayload, ({ channelId }) => {
    admit(channelId, 'notes:join');
    socket.join(notesRoom(channelId));
    socket.emit('notes:init', { content: ctx.boards.notes(channelId) });
  });

  handle<{ channelId: string }>(socket, ctx.log, 'notes:leave', channelPayload, ({ channelId }) => {
    socket.leave(notesRoom(channelId));
  });

  handle<{ channelId: string; content: string }>(socket, ctx.log, 'notes:update', notesPayload, ({ channelId, content }) => {
    const room = notesRoom(channelId);
    joined(room, NOT_IN_NOTES);
    const text = checkNotes(content);
    if (!text.ok) throw new Refusal(text.error);
    // The whole text each time: over the budget only the latest is kept and sent. A text that
    // waits still lands after its window closed (the last keystrokes go right before the leave),
    // but not after its writer stopped being a member.
    ctx.relayLatest(socket.id, 'notes:update', channelId, () => {
      if (!ctx.members.membership(channelId, userId)) return;
      ctx.boards.setNotes(channelId, text.value, userId);
      ctx.io.to(room).except(socket.id).emit('notes:update', { content: text.value });
    });
  });

  // Still in its scopes here, so the others can be told to take the cursor away.
  socket.on('disconnecting', () => {
    for (const { channelId, userId: gone } of ctx.boardCursors.dropSocket(socket.id)) cursorLeft(channelId, gone);
  });
}
