import type { FastifyInstance } from 'fastify';
import type { HttpDeps } from './context.js';

export async function dmRoutes(app: FastifyInstance, deps: HttpDeps) {
  app.get('/api/dms/conversations', async (req) => deps.directMessages.conversations(req.user.id));
}
