import { randomBytes } from 'node:crypto';
import { createReadStream, createWriteStream } from 'node:fs';
import { stat } from 'node:fs/promises';
import { pipeline } from 'node:stream/promises';
import multipart, { type MultipartFile } from '@fastify/multipart';
import type { FastifyInstance } from 'fastify';
import { parseRange } from '../domain/byte-range.js';
import {
  channelFull, cleanOriginalName, DOCUMENT_ERRORS, fileTooLarge, sniffDocumentType, SNIFF_BYTES, STORED_NAME, storedName,
} from '../domain/documents.js';
import { mayManage } from '../domain/permissions.js';
import { documentRecord } from '../store/documents.js';
import { memberOf } from './access.js';
import type { HttpDeps } from './context.js';
import { badRequest, forbidden, HttpError, notFound } from './errors.js';
import { idParam } from './schemas.js';

const uploadQuery = { type: 'object', required: ['channelId'], properties: { channelId: idParam } } as const;
const deleteParams = {
  type: 'object', required: ['channelId', 'documentId'], properties: { channelId: idParam, documentId: idParam },
} as const;

const MALFORMED_FORM = 'El formulario de subida está mal formado';
const tooLarge = (m: string) => new HttpError(413, m);

// The name is random and never changes its bytes; a deleted document's URL answers 404.
const CACHE = 'private, max-age=86400, immutable';

/**
 * A document's content, without a token: a PDF reader and an image load it straight from its
 * URL. The random 128-bit name is what keeps it private; only names of that shape, recorded for
 * that channel, are served, with the type found in the bytes at upload and no guessing.
 */
export async function documentContentRoutes(app: FastifyInstance, deps: HttpDeps) {
  app.get<{ Params: { channelId: string; filename: string } }>('/api/documents/:channelId/:filename', async (req, reply) => {
    const { channelId, filename } = req.params;
    if (!STORED_NAME.test(filename) || channelId.length > 64) throw notFound(DOCUMENT_ERRORS.notFound);
    const doc = deps.documents.byFilename(channelId, filename);
    if (!doc) throw notFound(DOCUMENT_ERRORS.notFound);
    const path = deps.documentFiles.pathOf(channelId, filename);
    let size: number;
    try {
      size = (await stat(path)).size;
    } catch {
      req.log.warn({ documentId: doc.id }, 'document content missing');
      throw notFound(DOCUMENT_ERRORS.notFound);
    }
    reply
      .header('X-Content-Type-Options', 'nosniff')
      .header('Content-Security-Policy', "default-src 'none'; sandbox")
      // Read by the desktop program's own origin and by the development page.
      .header('Cross-Origin-Resource-Policy', 'cross-origin')
      .header('Accept-Ranges', 'bytes')
      .header('Cache-Control', CACHE)
      .header('ETag', `"${filename}"`);
    const range = parseRange(req.headers.range, size);
    if (range.kind === 'unsatisfiable') {
      return reply.code(416).header('Content-Range', `bytes */${size}`).send({ error: 'El rango pedido está fuera del documento' });
    }
    reply.type(doc.mime_type);
    const { start, end } = range.kind === 'part' ? range : { start: 0, end: size - 1 };
    if (range.kind === 'part') reply.code(206).header('Content-Range', `bytes ${start}-${end}/${size}`);
    // With its end given the stream finishes at the last byte, not at a further read that finds
    // the end of the file: the answer is complete when the client has it, so a keep-alive
    // connection is idle again at once (a closing service would otherwise wait for it).
    return reply.header('Content-Length', end - start + 1).send(createReadStream(path, { start, end }));
  });
}

/** Multipart parsing failures, in words the uploader can read; anything else as it came. */
function uploadError(err: unknown): unknown {
  if (err instanceof HttpError) return err;
  const code = (err as { code?: string }).code ?? '';
  if (code === 'FST_INVALID_MULTIPART_CONTENT_TYPE') return badRequest(DOCUMENT_ERRORS.noFile);
  if (code.startsWith('FST_') || /multipart|boundary|unexpected end/i.test((err as Error).message ?? '')) return badRequest(MALFORMED_FORM);
  return err;
}

/** Upload (members) and deletion (the uploader and the channel's managers). */
export async function documentRoutes(app: FastifyInstance, deps: HttpDeps) {
  const files = deps.documentFiles;
  await app.register(multipart);
  // Any other body type reaches the handler unread, which answers it in Spanish like a form without a file.
  app.addContentTypeParser('*', (_req, _payload, done) => done(null, undefined));

  // Uploads cut off by a stop, and files whose record or channel went, are not kept.
  const swept = await files.sweep(deps.documents.storedNames(), (id) => deps.channels.byId(id) !== undefined);
  if (swept) app.log.warn({ entries: swept }, 'documents: removed files that no record names');

  app.post<{ Querystring: { channelId: string } }>('/api/documents/upload', { schema: { querystring: uploadQuery } }, async (req, reply) => {
    const { channelId } = req.query;
    // Before a byte of the body is read.
    memberOf(deps, channelId, req.user.id);
    const { documentMaxBytes: fileMax, channelDocumentsMaxBytes: channelMax } = deps.config;
    const room = channelMax - deps.documents.totalSize(channelId);
    if (room <= 0) throw tooLarge(channelFull(channelMax));
    const limit = Math.min(fileMax, room);
    if (!req.isMultipart()) throw badRequest(DOCUMENT_ERRORS.noFile);

    let part: MultipartFile | undefined;
    try {
      part = await req.file({ limits: { fileSize: limit, files: 1, fields: 16, fieldSize: 4096, parts: 20 }, throwFileSizeLimit: false });
    } catch (err) {
      throw uploadError(err);
    }
    if (!part) throw badRequest(DOCUMENT_ERRORS.noFile);
    if (part.fieldname !== 'file') {
      part.file.resume();
      throw badRequest(DOCUMENT_ERRORS.noFile);
    }

    const incoming = await files.incomingPath();
    try {
      await pipeline(part.file, createWriteStream(incoming, { flags: 'wx', mode: 0o600 }));
      if (part.file.truncated) throw tooLarge(limit < fileMax ? channelFull(channelMax) : fileTooLarge(fileMax));
      const { size } = await stat(incoming);
      // The bytes decide, never the name or the declared type: a page or an SVG could run script.
      const type = sniffDocumentType(await files.head(incoming, SNIFF_BYTES));
      if (!type) throw new HttpError(415, DOCUMENT_ERRORS.type);
      const filename = storedName(randomBytes(16), type);
      await files.commit(incoming, channelId, filename);
      let row;
      try {
        row = deps.documents.add({
          channel_id: channelId, filename, original_name: cleanOriginalName(part.filename), mime_type: type, size, uploaded_by: req.user.id,
        }, channelMax);
      } catch (err) {
        await files.remove(channelId, filename);
        throw err;
      }
      // Another upload filled the space while this one was arriving.
      if (!row) {
        await files.remove(channelId, filename);
        throw tooLarge(channelFull(channelMax));
      }
      const record = documentRecord(row);
      deps.notifier().documentShared(channelId, record);
      return reply.code(201).send(record);
    } catch (err) {
      throw uploadError(err);
    } finally {
      await files.discard(incoming);
    }
  });

  app.delete<{ Params: { channelId: string; documentId: string } }>('/api/documents/:channelId/:documentId', {
    schema: { params: deleteParams },
  }, async (req, reply) => {
    const { channelId, documentId } = req.params;
    const { me } = memberOf(deps, channelId, req.user.id);
    const doc = deps.documents.byId(documentId);
    if (!doc || doc.channel_id !== channelId) throw notFound(DOCUMENT_ERRORS.notFound);
    if (doc.uploaded_by !== req.user.id && !mayManage(me.role, me.permissions, 'manage_documents')) {
      throw forbidden(DOCUMENT_ERRORS.mayNotDelete);
    }
    deps.documents.delete(doc.id);
    // The record is gone, so the content no longer answers; a file left by a failure here goes at the next start.
    await files.remove(channelId, doc.filename).catch((err: unknown) => req.log.warn({ err }, 'document file not removed'));
    deps.notifier().documentDeleted(channelId, doc.id);
    return reply.code(204).send();
  });
}
