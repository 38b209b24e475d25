// What each Bridge method does, once the request passed its rate and permission checks.
import type { PluginManifest } from '../manifest';
import { devStorageDelete, devStorageGet, devStorageSet } from './devStorage';
import { checkFetchRequest, performFetch } from './netFetch';
import { KEY_MAX, PluginError, quoted, type PluginContext } from './protocol';

/** What the methods reach outside the frame; the bridge's defaults use the stores and the service. */
export interface BridgeDeps {
  token(): string | null;
  isDevPlugin(pluginId: string): boolean;
  context(channelId: string): PluginContext;
  toast(message: string, source: string): void;
  /** The channel's members as the channel list shows them. */
  channelMembers(channelId: string, token: string): Promise<unknown>;
  service: {
    dataGet(channelId: string, pluginId: string, key: string, token: string): Promise<unknown>;
    dataPut(channelId: string, pluginId: string, key: string, value: unknown, token: string): Promise<unknown>;
    dataDelete(channelId: string, pluginId: string, key: string, token: string): Promise<unknown>;
    members(channelId: string, pluginId: string, token: string): Promise<unknown>;
  };
  fetch: typeof fetch;
  now(): number;
  warn(...args: unknown[]): void;
  error(...args: unknown[]): void;
}

export interface MethodCall {
  manifest: PluginManifest;
  channelId: string;
  params: unknown;
  deps: BridgeDeps;
}

function param(params: unknown, name: string): unknown {
  return typeof params === 'object' && params !== null && !Array.isArray(params) ? (params as Record<string, unknown>)[name] : undefined;
}

function storageKey(params: unknown): string {
  const key = param(params, 'key');
  if (typeof key !== 'string' || key === '') throw new PluginError('invalid-request', 'se requiere { key: string } no vacío');
  if (key.length > KEY_MAX) throw new PluginError('invalid-request', `key supera ${KEY_MAX} caracteres`);
  return key;
}

function token(deps: BridgeDeps): string {
  const t = deps.token();
  if (!t) throw new PluginError('internal-error', 'Sesión no disponible');
  return t;
}

const MEMBER_FIELDS = ['id', 'username', 'avatarUrl', 'role'] as const;

function reduceMembers(list: unknown): Record<string, unknown>[] {
  if (!Array.isArray(list)) return [];
  return list
    .filter((m): m is Record<string, unknown> => typeof m === 'object' && m !== null)
    .map((m) => {
      const out: Record<string, unknown> = {};
      for (const f of MEMBER_FIELDS) out[f] = m[f] ?? null;
      return out;
    });
}

type Method = (call: MethodCall) => unknown;

export const METHODS: ReadonlyMap<string, Method> = new Map<string, Method>([
  ['app.getContext', ({ deps, channelId }) => deps.context(channelId)],
  [
    'ui.toast',
    ({ deps, manifest, params }) => {
      const message = param(params, 'message');
      if (typeof message !== 'string' || message === '') throw new PluginError('invalid-request', 'ui.toast requiere { message: string }');
      deps.toast(message, manifest.name);
      return true;
    },
  ],
  [
    'storage.get',
    async ({ deps, manifest, channelId, params }) => {
      const key = storageKey(params);
      if (deps.isDevPlugin(manifest.id)) return devStorageGet(manifest.id, channelId, key);
      const answer = await deps.service.dataGet(channelId, manifest.id, key, token(deps));
      return (answer as { value?: unknown } | null)?.value ?? null;
    },
  ],
  [
    'storage.set',
    async ({ deps, manifest, channelId, params }) => {
      const key = storageKey(params);
      const value = param(params, 'value') ?? null;
      if (deps.isDevPlugin(manifest.id)) devStorageSet(manifest.id, channelId, key, value);
      else await deps.service.dataPut(channelId, manifest.id, key, value, token(deps));
      return true;
    },
  ],
  [
    'storage.delete',
    async ({ deps, manifest, channelId, params }) => {
      const key = storageKey(params);
      if (deps.isDevPlugin(manifest.id)) devStorageDelete(manifest.id, channelId, key);
      else await deps.service.dataDelete(channelId, manifest.id, key, token(deps));
      return true;
    },
  ],
  [
    'members.list',
    async ({ deps, manifest, channelId }) => {
      const t = token(deps);
      if (deps.isDevPlugin(manifest.id)) return reduceMembers(await deps.channelMembers(channelId, t));
      return deps.service.members(channelId, manifest.id, t);
    },
  ],
  [
    'net.fetch',
    ({ deps, manifest, params }) => {
      const request = checkFetchRequest(params, manifest.id, manifest.netAllowlist, (host) =>
        deps.warn(`[plugin-bridge] ${manifest.id}: net.fetch a ${quoted(host)} rechazado — no está en netAllowlist`),
      );
      return performFetch(request, deps.fetch);
    },
  ],
]);
