import type { FastifyInstance } from 'fastify';
import type { PersonRow } from '../store/friends.js';
import type { HttpDeps } from './context.js';
import { badRequest, conflict, notFound } from './errors.js';
import { idParam } from './schemas.js';

const request = (r: PersonRow) => ({ friendshipId: r.friendship_id, id: r.id, username: r.username, avatarUrl: r.avatar_url });

export async function friendRoutes(app: FastifyInstance, deps: HttpDeps) {
  const { friends, users } = deps;
  const statusOf = (userId: string) => deps.presence?.(userId) ?? 'offline';

  app.get('/api/friends', async (req) => ({
    friends: friends.friendsOf(req.user.id).map((f) => {
      const status = statusOf(f.id);
      return { id: f.id, username: f.username, avatarUrl: f.avatar_url, online: status !== 'offline', status };
    }),
    incoming: friends.incoming(req.user.id).map(request),
    outgoing: friends.outgoing(req.user.id).map(request),
  }));

  app.post<{ Body: { username: string } }>('/api/friends/requests', {
    schema: {
      body: { type: 'object', required: ['username'], additionalProperties: false, properties: { username: { type: 'string', maxLength: 256 } } },
    },
  }, async (req, reply) => {
    const name = req.body.username.trim();
    const target = name ? users.byName(name) : undefined;
    if (!target) throw notFound('Usuario no encontrado');
    if (target.id === req.user.id) throw badRequest('No podés enviarte una solicitud de amistad a vos mismo');
    const existing = friends.between(req.user.id, target.id);
    if (existing?.status === 'accepted') throw conflict('Ya son amigos');
    if (existing?.requester_id === req.user.id) throw conflict('Ya enviaste una solicitud a este usuario');
    if (existing) {
      // Both asked: the second request answers the first.
      friends.accept(existing.id);
      deps.notifier().friendsChanged('friend:accepted', existing.id, req.user.id, target.id);
      return { friendshipId: existing.id, status: 'accepted' };
    }
    const row = friends.request(req.user.id, target.id);
    deps.notifier().friendsChanged('friend:request', row.id, req.user.id, target.id);
    return reply.code(201).send({ friendshipId: row.id, status: 'pending' });
  });

  app.post<{ Params: { friendshipId: string } }>('/api/friends/requests/:friendshipId/accept', {
    schema: { params: { type: 'object', required: ['friendshipId'], properties: { friendshipId: idParam } } },
  }, async (req, reply) => {
    const row = friends.byId(req.params.friendshipId);
    // Only the addressee accepts; to anyone else the request does not exist.
    if (!row || row.status !== 'pending' || row.addressee_id !== req.user.id) throw notFound('Solicitud no encontrada');
    friends.accept(row.id);
    deps.notifier().friendsChanged('friend:accepted', row.id, row.requester_id, row.addressee_id);
    return reply.code(204).send();
  });

  // Removes a friend, rejects an incoming request or cancels an outgoing one.
  app.delete<{ Params: { userId: string } }>('/api/friends/:userId', {
    schema: { params: { type: 'object', required: ['userId'], properties: { userId: idParam } } },
  }, async (req, reply) => {
    const row = friends.between(req.user.id, req.params.userId);
    if (!row || !friends.remove(req.user.id, req.params.userId)) throw notFound('No hay amistad ni solicitud con ese usuario');
    deps.notifier().friendsChanged('friend:removed', row.id, req.user.id, req.params.userId);
    return reply.code(204).send();
  });
}
