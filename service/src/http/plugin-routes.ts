import type { FastifyError, FastifyInstance, FastifyReply, FastifyRequest } from 'fastify';
import {
  catalogListing, checkDataKey, DATA_QUOTA_CHARS, dataEntrySize, installRefusal, latestManifest, NOT_INSTALLED, PLUGIN_NOT_FOUND,
  PLUGIN_REVOKED_ENABLE, PLUGIN_REVOKED_INSTALL, QUOTA_EXCEEDED, VERSION_NOT_FOUND, type InstallState, type PluginManifest,
} from '../domain/plugins.js';
import type { InstallRow } from '../store/plugins.js';
import { memberOf, requirePermission } from './access.js';
import type { HttpDeps } from './context.js';
import { badRequest, conflict, forbidden, HttpError, notFound } from './errors.js';
import { channelParams, idParam, type ChannelParams } from './schemas.js';

/** The install record clients keep; `baseUrl` is where the plugin origin serves that version. */
export interface InstallRecord {
  channelId: string;
  pluginId: string;
  version: string;
  enabled: boolean;
  baseUrl: string;
  manifest: PluginManifest;
  revoked: boolean;
}

// Reverse-DNS ids are checked against the catalogue, which only holds valid ones.
const pluginIdParam = { type: 'string', minLength: 1, maxLength: 255 } as const;

const pluginParams = {
  type: 'object', required: ['channelId', 'pluginId'], properties: { channelId: idParam, pluginId: pluginIdParam },
} as const;
const dataParams = {
  type: 'object', required: ['channelId', 'pluginId', '*'],
  properties: { channelId: idParam, pluginId: pluginIdParam, '*': { type: 'string' } },
} as const;

type PluginParams = { Params: { channelId: string; pluginId: string } };
type DataParams = { Params: { channelId: string; pluginId: string; '*': string } };

// A value of the whole quota may grow on the wire (escapes, multi-byte characters); the quota
// itself is checked on the stored form, with its own text.
const DATA_BODY_LIMIT = 6 * DATA_QUOTA_CHARS + 64 * 1024;

function quotaOnTooLarge(err: FastifyError, _req: FastifyRequest, _reply: FastifyReply): void {
  if (err.code === 'FST_ERR_CTP_BODY_TOO_LARGE') throw new HttpError(413, QUOTA_EXCEEDED);
  throw err;
}

export async function pluginRoutes(app: FastifyInstance, deps: HttpDeps) {
  const { plugins, catalogue } = deps;

  const manifestOf = (pluginId: string, version: string) => catalogue.get(pluginId)?.manifests.get(version);

  const installState = (row: InstallRow | undefined): InstallState | undefined => row && {
    enabled: row.enabled === 1,
    revoked: plugins.isRevoked(row.plugin_id),
    manifest: manifestOf(row.plugin_id, row.version),
  };

  /** Undefined for an install whose version has left the plugin folder: clients could not load it. */
  const recordOf = (row: InstallRow): InstallRecord | undefined => {
    const manifest = manifestOf(row.plugin_id, row.version);
    if (!manifest) return undefined;
    return {
      channelId: row.channel_id, pluginId: row.plugin_id, version: row.version, enabled: row.enabled === 1,
      baseUrl: `${deps.pluginOrigin()}/${row.plugin_id}/${row.version}`, manifest, revoked: plugins.isRevoked(row.plugin_id),
    };
  };

  /** A running plugin's requests: any member, for an install allowed to use the permission. */
  const usableBy = (channelId: string, pluginId: string, userId: string, permission: string) => {
    const { channel } = memberOf(deps, channelId, userId);
    const refusal = installRefusal(installState(plugins.install(channel.id, pluginId)), permission);
    if (refusal) throw forbidden(refusal);
    return channel.id;
  };

  const dataKey = (raw: string) => {
    const key = checkDataKey(raw);
    if (!key.ok) throw badRequest(key.error);
    return key.value;
  };

  // Catalogue

  app.get('/api/plugins', async () => [...catalogue.values()].map((p) => catalogListing(p, plugins.isRevoked(p.id))));

  app.get('/api/plugins/revocations', async () => ({ revoked: plugins.revokedIds() }));

  app.get<{ Params: { pluginId: string } }>('/api/plugins/:pluginId/manifest', {
    schema: { params: { type: 'object', required: ['pluginId'], properties: { pluginId: pluginIdParam } } },
  }, async (req) => {
    const plugin = catalogue.get(req.params.pluginId);
    if (!plugin) throw notFound(PLUGIN_NOT_FOUND);
    return { manifest: latestManifest(plugin) };
  });

  // Installs: every member reads them; the owner, admins and manage_plugins change them.

  app.get<ChannelParams>('/api/channels/:channelId/plugins', { schema: { params: channelParams } }, async (req) => {
    const { channel } = memberOf(deps, req.params.channelId, req.user.id);
    return plugins.installsIn(channel.id).map(recordOf).filter((r) => r !== undefined);
  });

  app.post<ChannelParams & { Body: { pluginId: string; version: string } }>('/api/channels/:channelId/plugins', {
    schema: {
      params: channelParams,
      body: {
        type: 'object', required: ['pluginId', 'version'], additionalProperties: false,
        properties: { pluginId: pluginIdParam, version: { type: 'string', minLength: 1, maxLength: 64 } },
      },
    },
  }, async (req, reply) => {
    const { channel, me } = memberOf(deps, req.params.channelId, req.user.id);
    requirePermission(me, 'manage_plugins');
    const { pluginId, version } = req.body;
    if (!catalogue.has(pluginId)) throw notFound(PLUGIN_NOT_FOUND);
    if (!manifestOf(pluginId, version)) throw notFound(VERSION_NOT_FOUND);
    if (plugins.isRevoked(pluginId)) throw conflict(PLUGIN_REVOKED_INSTALL);
    const { row, created } = plugins.put(channel.id, pluginId, version, req.user.id);
    deps.notifier().pluginInstallsChanged(channel.id);
    return reply.code(created ? 201 : 200).send(recordOf(row));
  });

  app.patch<PluginParams & { Body: { enabled: boolean } }>('/api/channels/:channelId/plugins/:pluginId', {
    schema: {
      params: pluginParams,
      body: { type: 'object', required: ['enabled'], additionalProperties: false, properties: { enabled: { type: 'boolean' } } },
    },
  }, async (req, reply) => {
    const { channel, me } = memberOf(deps, req.params.channelId, req.user.id);
    requirePermission(me, 'manage_plugins');
    const row = plugins.install(channel.id, req.params.pluginId);
    if (!row) throw notFound(NOT_INSTALLED);
    if (req.body.enabled) {
      if (plugins.isRevoked(row.plugin_id)) throw conflict(PLUGIN_REVOKED_ENABLE);
      if (!manifestOf(row.plugin_id, row.version)) throw conflict(VERSION_NOT_FOUND);
    }
    const updated = plugins.setEnabled(channel.id, row.plugin_id, req.body.enabled)!;
    if (updated.enabled !== row.enabled) deps.notifier().pluginInstallsChanged(channel.id);
    // Disabling an install whose version left the folder still works; there is no record to show.
    const record = recordOf(updated);
    return record ? reply.send(record) : reply.code(204).send();
  });

  app.delete<PluginParams>('/api/channels/:channelId/plugins/:pluginId', { schema: { params: pluginParams } }, async (req, reply) => {
    const { channel, me } = memberOf(deps, req.params.channelId, req.user.id);
    requirePermission(me, 'manage_plugins');
    if (!plugins.uninstall(channel.id, req.params.pluginId)) throw notFound(NOT_INSTALLED);
    deps.notifier().pluginInstallsChanged(channel.id);
    return reply.code(204).send();
  });

  // What a running plugin asks for: its own data in the channel, and the channel's members.

  app.get<DataParams>('/api/channels/:channelId/plugins/:pluginId/data/*', { schema: { params: dataParams } }, async (req) => {
    const channelId = usableBy(req.params.channelId, req.params.pluginId, req.user.id, 'storage');
    const stored = plugins.dataGet(channelId, req.params.pluginId, dataKey(req.params['*']));
    return { value: stored === undefined ? null : JSON.parse(stored) as unknown };
  });

  app.put<DataParams & { Body: { value?: unknown } }>('/api/channels/:channelId/plugins/:pluginId/data/*', {
    bodyLimit: DATA_BODY_LIMIT,
    errorHandler: quotaOnTooLarge,
    // `value` is any JSON value; a missing one is stored as null.
    schema: { params: dataParams, body: { type: 'object', properties: { value: {} } } },
  }, async (req, reply) => {
    const channelId = usableBy(req.params.channelId, req.params.pluginId, req.user.id, 'storage');
    const key = dataKey(req.params['*']);
    const valueJson = JSON.stringify(req.body.value ?? null);
    if (!plugins.dataPut(channelId, req.params.pluginId, key, valueJson, dataEntrySize(key, valueJson), DATA_QUOTA_CHARS)) {
      throw new HttpError(413, QUOTA_EXCEEDED);
    }
    return reply.code(204).send();
  });

  app.delete<DataParams>('/api/channels/:channelId/plugins/:pluginId/data/*', { schema: { params: dataParams } }, async (req, reply) => {
    const channelId = usableBy(req.params.channelId, req.params.pluginId, req.user.id, 'storage');
    plugins.dataDelete(channelId, req.params.pluginId, dataKey(req.params['*']));
    return reply.code(204).send();
  });

  app.get<PluginParams>('/api/channels/:channelId/plugins/:pluginId/members', { schema: { params: pluginParams } }, async (req) => {
    const channelId = usableBy(req.params.channelId, req.params.pluginId, req.user.id, 'members:read');
    return deps.members.list(channelId);
  });
}
