// Install records from the service and the shape the interface keeps of them. Pure.
import { validateManifest, type PluginManifest } from './manifest';
import { trimBase } from './paths';

export interface PluginInstall {
  /** The channel the plugin is installed in. */
  serverId: string;
  pluginId: string;
  version: string;
  enabled: boolean;
  baseUrl: string;
  manifest: PluginManifest;
}

function isRecord(v: unknown): v is Record<string, unknown> {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}

function isWebUrl(text: string): boolean {
  try {
    const { protocol } = new URL(text);
    return protocol === 'http:' || protocol === 'https:';
  } catch {
    return false;
  }
}

export type Kept = { install: PluginInstall } | { dropped: 'revoked' | 'malformed' } | { dropped: 'invalid-manifest'; pluginId: string; problems: string[] };

/**
 * What the interface keeps of one install record of `channelId`: nothing for a revoked plugin,
 * a record that is not one, or a manifest that fails the check (or names another plugin).
 */
export function keepInstall(record: unknown, channelId: string): Kept {
  if (!isRecord(record)) return { dropped: 'malformed' };
  const { pluginId, version, enabled, baseUrl, manifest, revoked } = record;
  if (typeof pluginId !== 'string' || pluginId === '' || typeof version !== 'string' || typeof enabled !== 'boolean') return { dropped: 'malformed' };
  if (typeof baseUrl !== 'string' || !isWebUrl(baseUrl)) return { dropped: 'malformed' };
  if (record.channelId !== undefined && record.channelId !== channelId) return { dropped: 'malformed' };
  if (revoked === true) return { dropped: 'revoked' };
  const checked = validateManifest(manifest);
  if (!checked.ok) return { dropped: 'invalid-manifest', pluginId, problems: checked.problems };
  if (checked.manifest.id !== pluginId) {
    return { dropped: 'invalid-manifest', pluginId, problems: [`id: el manifest es de ${checked.manifest.id}, no de ${pluginId}`] };
  }
  return { install: { serverId: channelId, pluginId, version, enabled, baseUrl: trimBase(baseUrl), manifest: checked.manifest } };
}

/** Keeps the valid installs of a channel's answer, warning about the manifests it ignores. */
export function keepInstalls(records: readonly unknown[], channelId: string, warn: (...args: unknown[]) => void): PluginInstall[] {
  const kept: PluginInstall[] = [];
  for (const r of records) {
    const k = keepInstall(r, channelId);
    if ('install' in k) {
      // One entry per plugin and channel, the first as the service listed it.
      if (!kept.some((i) => i.pluginId === k.install.pluginId)) kept.push(k.install);
    } else if (k.dropped === 'invalid-manifest') {
      warn(`[plugins] manifest del server inválido para ${k.pluginId} — install ignorada:`, k.problems);
    }
  }
  return kept;
}

/** A stored install read back from web storage, checked again; null for junk. */
export function restoreInstall(saved: unknown): PluginInstall | null {
  if (!isRecord(saved) || typeof saved.serverId !== 'string' || saved.serverId === '') return null;
  const k = keepInstall({ ...saved, revoked: false, channelId: undefined }, saved.serverId);
  return 'install' in k ? k.install : null;
}

/** A stored list read back: junk and repeated channel and plugin pairs left out. */
export function restoreInstalls(saved: unknown): PluginInstall[] {
  if (!Array.isArray(saved)) return [];
  const out: PluginInstall[] = [];
  for (const s of saved) {
    const i = restoreInstall(s);
    if (i && !out.some((o) => o.serverId === i.serverId && o.pluginId === i.pluginId)) out.push(i);
  }
  return out;
}

/** `installs` with every entry of `channelId` replaced by `fresh`. */
export function replaceChannel(installs: readonly PluginInstall[], channelId: string, fresh: readonly PluginInstall[]): PluginInstall[] {
  return [...installs.filter((i) => i.serverId !== channelId), ...fresh];
}

/** `installs` with the entry of that channel and plugin replaced by `next`, or removed when null. */
export function replaceOne(installs: readonly PluginInstall[], channelId: string, pluginId: string, next: PluginInstall | null): PluginInstall[] {
  const at = installs.findIndex((i) => i.serverId === channelId && i.pluginId === pluginId);
  const rest = installs.filter((i) => !(i.serverId === channelId && i.pluginId === pluginId));
  if (!next) return rest;
  if (at < 0) return [...rest, next];
  return [...rest.slice(0, at), next, ...rest.slice(at)];
}
