import type { FastifyInstance, FastifyReply, FastifyRequest } from 'fastify';
import { sniffPictureType, type PictureOwner } from '../domain/pictures.js';
import type { HttpDeps } from './context.js';
import { notFound } from './errors.js';
import { idParam } from './schemas.js';

type PictureRequest = FastifyRequest<{ Params: Record<string, string>; Querystring: { v?: string } }>;

const paramsOf = (key: string) => ({ type: 'object', required: [key], properties: { [key]: idParam } });
const querystring = { type: 'object', properties: { v: { type: 'string', maxLength: 64 } } } as const;

// A year: a versioned URL names one picture's bytes for good.
const VERSIONED = 'public, max-age=31536000, immutable';

/**
 * Stored pictures, without a token: image elements cannot send one, and a picture is only found
 * through a record that names its owner's id. The type comes from the bytes, and browsers are
 * told not to guess another one.
 */
export async function pictureRoutes(app: FastifyInstance, deps: HttpDeps) {
  const serve = (owner: PictureOwner, key: string) => async (req: PictureRequest, reply: FastifyReply) => {
    const picture = deps.pictures.get(owner, req.params[key]!);
    if (!picture) throw notFound('Sin imagen');
    const etag = `"${picture.version}"`;
    reply
      .header('X-Content-Type-Options', 'nosniff')
      .header('Content-Security-Policy', "default-src 'none'; sandbox")
      // Shown by the desktop program's own origin and by web pages elsewhere.
      .header('Cross-Origin-Resource-Policy', 'cross-origin')
      .header('ETag', etag)
      // An old or missing version still gets today's picture, but must not keep it.
      .header('Cache-Control', req.query.v === picture.version ? VERSIONED : 'no-cache');
    if (req.headers['if-none-match'] === etag) return reply.code(304).send();
    return reply.type(sniffPictureType(picture.bytes) ?? 'application/octet-stream').send(picture.bytes);
  };

  // Parameter names as the other routes of the same paths have them.
  app.get('/api/users/:userId/avatar', { schema: { params: paramsOf('userId'), querystring } }, serve('user', 'userId'));
  app.get('/api/channels/:channelId/image', { schema: { params: paramsOf('channelId'), querystring } }, serve('channel', 'channelId'));
}
