import type { DocumentRecord } from '../store/documents.js';
import { boardRooms, documentRoom, whiteboardRoom, type RealtimeContext } from './context.js';

// How the shared boards follow changes made over REST (rest-reactions.ts calls these).

/** After the member's connections left the channel's board scopes: their cursor leaves the others' boards. */
export function boardsMemberLeft(ctx: RealtimeContext, channelId: string, userId: string): void {
  if (ctx.boardCursors.dropUser(channelId, userId)) ctx.io.to(whiteboardRoom(channelId)).emit('whiteboard:cursor-leave', { userId });
}

/** The channel's history, notes and documents went with it (the database and the files): only the live state is left. */
export function boardsChannelDeleted(ctx: RealtimeContext, channelId: string): void {
  const rooms = boardRooms(channelId);
  ctx.io.in(rooms).socketsLeave(rooms);
  ctx.boardCursors.dropChannel(channelId);
  ctx.presenters.dropChannel(channelId);
}

/** A new document is shown to every open viewer, its uploader's included, at its first page. */
export function documentShared(ctx: RealtimeContext, channelId: string, document: DocumentRecord): void {
  ctx.presenters.set(channelId, document.id, 1);
  ctx.io.to(documentRoom(channelId)).emit('document:shared', { document, documentId: document.id, page: 1 });
}

export function documentDeleted(ctx: RealtimeContext, channelId: string, documentId: string): void {
  ctx.presenters.documentRemoved(channelId, documentId, ctx.documents.inChannel(channelId).map((d) => d.id));
  ctx.io.to(documentRoom(channelId)).emit('document:deleted', { documentId });
}
