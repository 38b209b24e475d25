import { existsSync } from 'node:fs';
import type { AddressInfo } from 'node:net';
import type { FastifyInstance } from 'fastify';
import type { Config } from './config.js';
import { secureDataDir } from './data-dir.js';
import type { Catalogue } from './domain/plugins.js';
import { openDatabase, type DB } from './db.js';
import { createHttpApp, type HttpLogOptions } from './http/app.js';
import { GoogleSessions } from './http/google-sessions.js';
import { startPluginOrigin, type PluginOrigin } from './http/plugin-origin.js';
import { noopNotifier } from './notifier.js';
import { moveInlinePictures } from './picture-migration.js';
import { CatalogueError, loadCatalogue } from './plugin-catalog.js';
import { Hub } from './realtime/hub.js';
import { Sfu } from './sfu/sfu.js';
import { createStores, type Stores } from './store/stores.js';

export interface Service extends Stores {
  config: Config;
  db: DB;
  app: FastifyInstance;
  hub: Hub;
  sfu: Sfu;
  googleSessions: GoogleSessions;
  /** Base URL the service answers on, e.g. http://127.0.0.1:8787 */
  url: string;
  /** The plugins of the plugin folder, and the origin serving their files (e.g. http://127.0.0.1:8788). */
  catalogue: Catalogue;
  pluginUrl: string;
  close(): Promise<void>;
}

export class StartupError extends Error {}

export async function startService(
  config: Config,
  logs: HttpLogOptions = {},
): Promise<Service> {
  if (!existsSync(config.workerBin)) {
    throw new StartupError(`SFU worker not found at ${config.workerBin}; build it with scripts/build-sfu-worker.sh`);
  }
  // Before anything is opened: a broken plugin stops the start with every problem listed.
  let plugins: ReturnType<typeof loadCatalogue>;
  try {
    plugins = loadCatalogue(config.pluginsDir);
  } catch (err) {
    if (err instanceof CatalogueError) throw new StartupError(err.message);
    throw err;
  }
  const { catalogue } = plugins;
  const tightened = config.dataDir === ':memory:' ? [] : secureDataDir(config.dataDir);
  const db = openDatabase(config.dataDir);
  const stores = createStores(db);
  const googleSessions = new GoogleSessions();
  // The SFU and the HTTP app are made before the hub and reach it through here; until then nobody is connected.
  const realtime: { hub?: Hub } = {};
  // Known once the plugin origin listens, before the API takes requests.
  const pluginFiles: { origin?: PluginOrigin; publicOrigin?: string } = {};

  const sfu = await Sfu.start({
    workerBin: config.workerBin,
    listenIp: config.rtcListenIp,
    announcedIp: config.rtcAnnouncedIp,
    minPort: config.rtcMinPort,
    maxPort: config.rtcMaxPort,
    minUsers: config.rtcMinUsers,
    mostPerUser: 2 * config.connectionsPerUser,
  }, {
    consumerClosed: (peerId, consumerId) => realtime.hub?.socket(peerId)?.emit('consumer-closed', { consumerId }),
    producerClosed: (peerId, producerId, reason) => realtime.hub?.socket(peerId)?.emit('producer:closed', { producerId, reason }),
    // Voice survives its worker: the rooms' clients reconnect and join again on the new one.
    workerDied: (err, pid) => app.log.warn({ err, pid }, 'mediasoup worker died; rooms move to a new worker'),
    workerRestartFailed: (err, attempt, retryInMs) =>
      app.log.error({ err, attempt, retryInMs }, 'mediasoup worker could not be started; trying again'),
    workerReplaced: (oldPid, newPid, peerIds) => {
      const reconnecting = realtime.hub?.reconnectVoiceClients(peerIds) ?? 0;
      app.log.warn({ oldPid, newPid, reconnecting }, 'mediasoup worker replaced; voice clients rejoin');
    },
  });

  const app = createHttpApp({
    config, ...stores, googleSessions,
    notifier: () => realtime.hub?.notifier ?? noopNotifier,
    presence: (userId) => realtime.hub?.occupancy.publicStatus(userId) ?? 'offline',
    catalogue,
    pluginOrigin: () => pluginFiles.publicOrigin ?? '',
  }, logs);
  if (plugins.missing) app.log.warn({ dir: config.pluginsDir }, 'plugin folder not found: the plugin catalogue is empty');
  else app.log.info({ dir: config.pluginsDir, plugins: [...catalogue.keys()] }, 'plugin catalogue loaded');
  for (const change of tightened) app.log.warn(change, 'data folder: permissions tightened to owner-only');
  const hub = new Hub(app.server, config, stores, sfu, app.log);
  realtime.hub = hub;
  try {
    // Before anyone can read a record: records carry picture URLs, never the pictures.
    await moveInlinePictures(stores.pictures, app.log);
    pluginFiles.origin = await startPluginOrigin({
      host: config.pluginHost, port: config.pluginPort, dir: config.pluginsDir, catalogue, log: app.log,
    });
    pluginFiles.publicOrigin = config.pluginOrigin || reachableOrigin(pluginFiles.origin.url);
    await app.listen({ host: config.host, port: config.port });
  } catch (err) {
    await pluginFiles.origin?.close();
    await sfu.close();
    db.close();
    throw err;
  }
  const address = app.server.address() as AddressInfo;
  const host = address.family === 'IPv6' ? `[${address.address}]` : address.address;
  const url = `http://${host}:${address.port}`;

  let closing: Promise<void> | undefined;
  const close = () => (closing ??= (async () => {
    await hub.close();
    await app.close();
    await pluginFiles.origin?.close();
    await sfu.close();
    db.close();
  })());

  return { config, db, app, hub, sfu, ...stores, googleSessions, url, catalogue, pluginUrl: pluginFiles.origin!.url, close };
}

/** A listener on every address is reached, on this computer, through loopback. */
function reachableOrigin(listening: string): string {
  return listening.replace(/^http:\/\/(0\.0\.0\.0|\[::\])(?=:)/, 'http://127.0.0.1');
}
