import { DOCUMENT_ERRORS, PAGE_MAX } from '../domain/documents.js';
import { documentRecord } from '../store/documents.js';
import { documentRoom, type RealtimeContext, type ZSocket } from './context.js';
import { handle, idSchema, Refusal } from './payload.js';

// Module-level, so each schema is compiled once (see payload.ts).
const channelPayload = { type: 'object', required: ['channelId'], properties: { channelId: idSchema } } as const;
const syncPayload = {
  type: 'object',
  required: ['channelId', 'documentId', 'page'],
  properties: { channelId: idSchema, documentId: idSchema, page: { type: 'integer', minimum: 1, maximum: PAGE_MAX } },
} as const;

export const NOT_IN_DOCUMENTS = 'No abriste los documentos de este canal';

/** The state a viewer opening the channel's documents starts from. */
export function documentState(ctx: RealtimeContext, channelId: string) {
  const shown = ctx.presenters.get(channelId);
  return {
    documents: ctx.documents.inChannel(channelId).map(documentRecord),
    documentId: shown?.documentId ?? null,
    page: shown?.page ?? 1,
  };
}

/**
 * A channel's document viewers. Uploads and deletions come over REST and reach the scope from
 * there (document-reactions.ts); here viewers join, and a document's uploader presents it: the
 * page they turn to goes to the other viewers, stamped with who turned it.
 */
export function registerDocumentHandlers(ctx: RealtimeContext, socket: ZSocket): void {
  const userId = socket.data.userId;

  // Joining again (after a reconnection, or twice) answers the state again.
  handle<{ channelId: string }>(socket, ctx.log, 'document:join', channelPayload, ({ channelId }) => {
    ctx.spend(userId, 'document:join');
    if (!ctx.channels.byId(channelId)) throw new Refusal('Canal no encontrado');
    if (!ctx.members.membership(channelId, userId)) throw new Refusal('No sos miembro de este canal');
    socket.join(documentRoom(channelId));
    socket.emit('document:state', documentState(ctx, channelId));
  });

  handle<{ channelId: string }>(socket, ctx.log, 'document:leave', channelPayload, ({ channelId }) => {
    socket.leave(documentRoom(channelId));
  });

  // Followers obey a sync only from the document's uploader, so only the uploader's is sent or
  // kept; anyone else's goes nowhere, whatever its payload claims.
  handle<{ channelId: string; documentId: string; page: number }>(socket, ctx.log, 'document:sync', syncPayload, ({ channelId, documentId, page }) => {
    const room = documentRoom(channelId);
    if (!socket.rooms.has(room)) throw new Refusal(NOT_IN_DOCUMENTS);
    const doc = ctx.documents.byId(documentId);
    if (!doc || doc.channel_id !== channelId) throw new Refusal(DOCUMENT_ERRORS.notFound);
    if (doc.uploaded_by !== userId) throw new Refusal(DOCUMENT_ERRORS.notUploader);
    // A page turn is a state: over the budget only the latest waits for its turn.
    ctx.relayLatest(socket.id, 'document:sync', channelId, () => {
      if (!socket.connected || !socket.rooms.has(room) || !ctx.documents.byId(documentId)) return;
      ctx.presenters.set(channelId, documentId, page);
      socket.to(room).emit('document:sync', { documentId, page, userId });
    });
  });
}
