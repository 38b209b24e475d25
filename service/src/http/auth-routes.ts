import type { FastifyInstance } from 'fastify';
import { hashPassword, hashToken, verifyPassword } from '../auth.js';
import { clientAddressKey } from '../domain/client-address.js';
import { TOO_MANY_FAILURES, TOO_MANY_SIGNUPS } from '../domain/sign-in-limits.js';
import { checkAvatarUrl, checkPassword, checkUsername } from '../domain/validation.js';
import { publicUser } from '../store/users.js';
import type { HttpDeps } from './context.js';
import { badRequest, conflict, tooManyRequests, unauthorized } from './errors.js';
import { PICTURE_BODY_LIMIT, readPictureChange } from './picture-upload.js';
import { imageField, nameField } from './schemas.js';

const credentials = {
  type: 'object',
  required: ['username', 'password'],
  additionalProperties: false,
  properties: {
    username: { type: 'string', maxLength: 64 },
    password: { type: 'string', maxLength: 1024 },
  },
} as const;

/** Register and login run before authentication; the rest of the group needs a bearer token. */
export async function publicAuthRoutes(app: FastifyInstance, deps: HttpDeps) {
  app.post<{ Body: { username: string; password: string } }>('/api/auth/register', { schema: { body: credentials } }, async (req, reply) => {
    const name = checkUsername(req.body.username);
    if (!name.ok) throw badRequest(name.error);
    const password = checkPassword(req.body.password);
    if (!password.ok) throw badRequest(password.error);
    const wait = deps.signInLimits.signup(clientAddressKey(req.ip));
    if (wait) throw tooManyRequests(TOO_MANY_SIGNUPS(wait), wait);
    if (deps.users.byName(name.value)) throw conflict('Ese nombre de usuario ya existe');
    const hash = await hashPassword(password.value);
    // Re-check after the slow hash: another registration may have taken the name meanwhile.
    if (deps.users.byName(name.value)) throw conflict('Ese nombre de usuario ya existe');
    const user = deps.users.create(name.value, hash);
    return reply.code(201).send({ token: deps.users.issueToken(user.id), user: publicUser(user) });
  });

  app.post<{ Body: { username: string; password: string } }>('/api/auth/login', { schema: { body: credentials } }, async (req) => {
    const name = req.body.username.trim();
    const address = clientAddressKey(req.ip);
    const wait = deps.signInLimits.attempt(address, name);
    if (wait) throw tooManyRequests(TOO_MANY_FAILURES(wait), wait);
    const user = deps.users.byName(name);
    const valid = await verifyPassword(req.body.password, user?.password_hash ?? null);
    if (!user || !valid) throw unauthorized('Usuario o contraseña incorrectos');
    deps.signInLimits.succeeded(address, name);
    return { token: deps.users.issueToken(user.id), user: publicUser(user) };
  });
}

export async function authRoutes(app: FastifyInstance, deps: HttpDeps) {
  app.get('/api/auth/me', async (req) => publicUser(req.user));

  app.patch<{ Body: { username?: string; avatarUrl?: string | null } }>('/api/auth/profile', {
    bodyLimit: PICTURE_BODY_LIMIT,
    schema: {
      body: {
        type: 'object',
        additionalProperties: false,
        minProperties: 1,
        properties: { username: nameField, avatarUrl: imageField },
      },
    },
  }, async (req) => {
    const changes: { username?: string } = {};
    if (req.body.username !== undefined) {
      const name = checkUsername(req.body.username);
      if (!name.ok) throw badRequest(name.error);
      const other = deps.users.byName(name.value);
      if (other && other.id !== req.user.id) throw conflict('Ese nombre de usuario ya existe');
      changes.username = name.value;
    }
    const picture = req.body.avatarUrl === undefined
      ? undefined
      : await readPictureChange(req.body.avatarUrl, req.user.avatar_url, checkAvatarUrl);
    deps.users.update(req.user.id, changes);
    if (picture) deps.pictures.apply('user', req.user.id, picture);
    // The token stays valid across profile changes; it is returned so clients can keep using it.
    return { user: publicUser(deps.users.byId(req.user.id)!), token: req.token };
  });

  app.post('/api/auth/logout', async (req, reply) => {
    deps.users.revokeToken(req.token);
    deps.notifier().tokenRevoked(hashToken(req.token));
    return reply.code(204).send();
  });
}
