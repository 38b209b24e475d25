import { open, readFile, realpath } from 'node:fs/promises';
import { basename, dirname, join } from 'node:path';
import type { FastifyInstance } from 'fastify';
import { packageNameCheck, parseReleaseRecord, requestOrigin, resolveReleaseUrls, UPDATE_ERRORS } from '../domain/update-feed.js';
import type { HttpDeps } from './context.js';
import { badRequest, HttpError, notFound } from './errors.js';

const errorCode = (err: unknown) => (err as { code?: string }).code;

/**
 * The update feed of `ZEFRA_UPDATE_FEED`: the release record and its packages, without a token
 * (the host asks before anyone signs in). Both are read at each request, so a feed can be
 * changed while the service runs.
 */
export async function updateRoutes(app: FastifyInstance, deps: HttpDeps) {
  const feed = deps.config.updateFeedDir;

  // The host may add its version, target and architecture to the query; the answer is the same.
  app.get('/api/updates/latest', async (req, reply) => {
    if (!feed) return reply.code(204).send();
    const file = join(feed, 'latest.json');
    let text: string;
    try {
      text = await readFile(file, 'utf8');
    } catch (err) {
      if (errorCode(err) === 'ENOENT' || errorCode(err) === 'ENOTDIR') return reply.code(204).send();
      req.log.error({ err, file }, 'update feed: latest.json cannot be read');
      throw new HttpError(500, UPDATE_ERRORS.unreadable);
    }
    const parsed = parseReleaseRecord(text);
    if (!parsed.ok) {
      req.log.error({ file, reason: parsed.error }, 'update feed: latest.json is broken');
      throw new HttpError(500, parsed.error);
    }
    const origin = requestOrigin(req.protocol, req.host);
    if (!origin) throw badRequest(UPDATE_ERRORS.badHost);
    return reply.header('Cache-Control', 'no-store').send(resolveReleaseUrls(parsed.record, `${origin}/api/updates/`));
  });

  app.get<{ Params: { name: string } }>('/api/updates/files/:name', async (req, reply) => {
    const { name } = req.params;
    const check = packageNameCheck(name);
    if (check === 400) throw badRequest(UPDATE_ERRORS.badName);
    if (check === 404 || !feed) throw notFound(UPDATE_ERRORS.notFound);
    const folder = join(feed, 'files');
    // A link in files/ is followed only to another plain file of the folder itself.
    const [path, realFolder] = await Promise.all([realpath(join(folder, name)), realpath(folder)].map((p) => p.catch(() => undefined)));
    if (!path || !realFolder || dirname(path) !== realFolder || basename(path).startsWith('.')) throw notFound(UPDATE_ERRORS.notFound);
    let handle;
    try {
      handle = await open(path, 'r');
    } catch (err) {
      req.log.warn({ err, name }, 'update feed: package cannot be opened');
      throw notFound(UPDATE_ERRORS.notFound);
    }
    // Size and bytes from the same open file, so Content-Length matches what is sent.
    const stats = await handle.stat().catch(async (err: unknown) => {
      await handle.close();
      throw err;
    });
    if (!stats.isFile()) {
      await handle.close();
      throw notFound(UPDATE_ERRORS.notFound);
    }
    reply
      .type('application/octet-stream')
      .header('Content-Length', stats.size)
      .header('X-Content-Type-Options', 'nosniff')
      .header('Cache-Control', 'no-cache');
    if (stats.size === 0) {
      await handle.close();
      return reply.send(Buffer.alloc(0));
    }
    // Ending at the last byte: the answer is complete as soon as the client has it.
    return reply.send(handle.createReadStream({ start: 0, end: stats.size - 1 }));
  });
}
