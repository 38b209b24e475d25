// Development administration: revoking and restoring a catalogue plugin for every channel.
// Registered only when an admin token is configured; without one the paths do not exist.
import { createHash, timingSafeEqual } from 'node:crypto';
import type { FastifyInstance } from 'fastify';
import { PLUGIN_NOT_FOUND } from '../domain/plugins.js';
import type { HttpDeps } from './context.js';
import { notFound, unauthorized } from './errors.js';

const digest = (text: string) => createHash('sha256').update(text, 'utf8').digest();

/** Compares digests, so neither the length nor the first differing character shows in the timing. */
export function adminTokenMatches(header: string | undefined, token: string): boolean {
  const given = /^Bearer (\S+)$/.exec(header?.trim() ?? '')?.[1];
  return given !== undefined && timingSafeEqual(digest(given), digest(token));
}

export async function pluginAdminRoutes(app: FastifyInstance, deps: HttpDeps) {
  const { plugins, catalogue, config } = deps;

  app.addHook('onRequest', async (req) => {
    if (!adminTokenMatches(req.headers.authorization, config.adminToken)) throw unauthorized('Token de administración inválido');
  });

  const params = { type: 'object', required: ['pluginId'], properties: { pluginId: { type: 'string', minLength: 1, maxLength: 255 } } } as const;
  type Params = { Params: { pluginId: string } };

  app.put<Params>('/api/admin/plugins/:pluginId/revocation', { schema: { params } }, async (req) => {
    const { pluginId } = req.params;
    if (!catalogue.has(pluginId)) throw notFound(PLUGIN_NOT_FOUND);
    if (plugins.setRevoked(pluginId, true)) {
      req.log.info({ pluginId }, 'plugin revoked');
      deps.notifier().pluginsRevoked([pluginId]);
    }
    return { pluginId, revoked: true };
  });

  app.delete<Params>('/api/admin/plugins/:pluginId/revocation', { schema: { params } }, async (req) => {
    const { pluginId } = req.params;
    if (!catalogue.has(pluginId)) throw notFound(PLUGIN_NOT_FOUND);
    if (plugins.setRevoked(pluginId, false)) {
      req.log.info({ pluginId }, 'plugin restored');
      // There is no restore notice: the channels that have it reload their installs and get it back.
      for (const channelId of plugins.channelsWith(pluginId)) deps.notifier().pluginInstallsChanged(channelId);
    }
    return { pluginId, revoked: false };
  });
}
