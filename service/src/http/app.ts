import cors from '@fastify/cors';
import Fastify, { type FastifyInstance, type FastifyRequest } from 'fastify';
import { bearerFrom } from '../auth.js';
import { originAllowed } from '../config.js';
import { SignInLimits } from '../domain/sign-in-limits.js';
import { DocumentFiles } from '../store/document-files.js';
import type { UserRow } from '../store/users.js';
import { authRoutes, publicAuthRoutes } from './auth-routes.js';
import { availabilityRoutes } from './availability-routes.js';
import { channelRoutes } from './channel-routes.js';
import type { HttpDeps } from './context.js';
import { documentContentRoutes, documentRoutes } from './document-routes.js';
import { HttpError, unauthorized } from './errors.js';
import { dmRoutes } from './dm-routes.js';
import { eventRoutes } from './event-routes.js';
import { fleetRoutes } from './fleet-routes.js';
import { friendRoutes } from './friend-routes.js';
import { googleBrokerRoutes } from './google-broker.js';
import { pictureRoutes } from './picture-routes.js';
import { pluginAdminRoutes } from './plugin-admin-routes.js';
import { pluginRoutes } from './plugin-routes.js';
import { roleRoutes } from './role-routes.js';
import { roomRoutes } from './room-routes.js';
import { updateRoutes } from './update-routes.js';

/** Where log lines go; standard output unless a test reads them. */
export interface HttpLogOptions {
  logStream?: NodeJS.WritableStream;
}

/** Without a catalogue (an app built for a test of other routes) there are no plugins. */
type GivenDeps = Omit<HttpDeps, 'signInLimits' | 'documentFiles' | 'catalogue' | 'pluginOrigin'> & Partial<Pick<HttpDeps, 'catalogue' | 'pluginOrigin'>>;

export function createHttpApp(given: GivenDeps, { logStream }: HttpLogOptions = {}): FastifyInstance {
  const deps: HttpDeps = {
    catalogue: new Map(),
    pluginOrigin: () => '',
    ...given,
    signInLimits: new SignInLimits(given.config.signupsPerHour, Date.now, given.config.passwordLimits),
    documentFiles: new DocumentFiles(given.config.dataDir),
  };
  const app = Fastify({
    logger: {
      level: deps.config.logLevel,
      serializers: {
        // Paths only: query strings can carry sign-in session ids.
        req: (req: FastifyRequest) => ({ method: req.method, url: req.url.split('?')[0] }),
      },
      ...(logStream ? { stream: logStream } : {}),
    },
    // One line per finished request, at debug level: a terminal running the service shows
    // warnings and errors, and ZEFRA_LOG_LEVEL=debug shows the requests too.
    disableRequestLogging: true,
    bodyLimit: 1024 * 1024,
    ajv: { customOptions: { coerceTypes: false, removeAdditional: true, allErrors: false } },
  });

  app.addHook('onResponse', async (req, reply) => {
    req.log.debug({ req, statusCode: reply.statusCode, responseTime: Math.round(reply.elapsedTime) }, 'request completed');
  });

  app.register(cors, {
    origin: (origin, cb) => cb(null, origin === undefined || originAllowed(origin, deps.config.corsOrigins)),
    methods: ['GET', 'POST', 'PATCH', 'PUT', 'DELETE', 'OPTIONS'],
    // Range, and reading the range answer's headers: a PDF reader loads documents in pieces.
    allowedHeaders: ['Authorization', 'Content-Type', 'Range'],
    exposedHeaders: ['Accept-Ranges', 'Content-Length', 'Content-Range'],
    maxAge: 600,
  });

  app.setErrorHandler((err: Error & { validation?: unknown; statusCode?: number }, req, reply) => {
    if (err instanceof HttpError) return reply.code(err.status).headers(err.headers).send({ error: err.message });
    if (err.validation) return reply.code(400).send({ error: `Solicitud inválida: ${err.message}` });
    if ((err as { code?: string }).code === 'SQLITE_CONSTRAINT_UNIQUE') {
      return reply.code(409).send({ error: 'Ya existe un registro con ese valor' });
    }
    if (err.statusCode && err.statusCode >= 400 && err.statusCode < 500) {
      return reply.code(err.statusCode).send({ error: err.message });
    }
    req.log.error({ err }, 'request failed');
    return reply.code(500).send({ error: 'Error interno del servidor' });
  });
  app.setNotFoundHandler((_req, reply) => reply.code(404).send({ error: 'No encontrado' }));

  // The sign-in broker's page posts a plain HTML form.
  app.addContentTypeParser('application/x-www-form-urlencoded', { parseAs: 'string', bodyLimit: 16 * 1024 }, (_req, body, done) => {
    done(null, Object.fromEntries(new URLSearchParams(body as string)));
  });

  app.get('/api/health', async () => ({ ok: true }));

  app.register(googleBrokerRoutes, deps);
  app.register(publicAuthRoutes, deps);
  app.register(pictureRoutes, deps);
  app.register(documentContentRoutes, deps);
  // Asked by the host before anyone signs in.
  app.register(updateRoutes, deps);
  // Development administration exists only with a token set.
  if (deps.config.adminToken) app.register(pluginAdminRoutes, deps);
  app.register(async (scope) => {
    scope.decorateRequest('user', null as unknown as UserRow);
    scope.decorateRequest('token', '');
    scope.addHook('onRequest', async (req) => {
      const token = bearerFrom(req.headers.authorization);
      if (!token) throw unauthorized('Falta el token de acceso');
      const user = deps.users.userForToken(token, deps.config.tokenTtlMs);
      if (!user) throw unauthorized('Token inválido o revocado');
      req.user = user;
      req.token = token;
    });
    await scope.register(authRoutes, deps);
    await scope.register(channelRoutes, deps);
    await scope.register(roomRoutes, deps);
    await scope.register(roleRoutes, deps);
    await scope.register(friendRoutes, deps);
    await scope.register(dmRoutes, deps);
    await scope.register(fleetRoutes, deps);
    await scope.register(eventRoutes, deps);
    await scope.register(availabilityRoutes, deps);
    await scope.register(documentRoutes, deps);
    await scope.register(pluginRoutes, deps);
  });
  return app;
}
