// Texts of the plugin store page that follow from data. Pure.
import type { ChannelRole } from '../core/api/types';
import { PERMISSION_TEXTS, type PluginManifest, type PluginPermission } from './manifest';
import type { PluginTier } from './pluginCatalog';

export const TIER_BADGES: Readonly<Record<PluginTier, { text: string; className: string }>> = {
  official: { text: 'OFICIAL', className: 'plugin-tier-official' },
  verified: { text: 'VERIFICADO', className: 'plugin-tier-verified' },
  community: { text: 'COMUNIDAD', className: 'plugin-tier-community' },
};

export const canManagePlugins = (role: ChannelRole | undefined) => role === 'owner' || role === 'admin';

export function permissionText(permission: string): string {
  return Object.prototype.hasOwnProperty.call(PERMISSION_TEXTS, permission) ? PERMISSION_TEXTS[permission as PluginPermission] : permission;
}

/** The install confirmation: its question and the lines of what the plugin may do. */
export function installConfirmation(manifest: PluginManifest, channelName: string): { question: string; lines: string[] } {
  const lines = [`v${manifest.version} · en ${channelName}`, 'Este plugin podrá:', '· Mostrar su ventana en el canvas'];
  for (const p of manifest.permissions) lines.push(`· ${permissionText(p)} (${p})`);
  if (manifest.permissions.includes('net:fetch') && manifest.netAllowlist.length > 0) lines.push(`Dominios: ${manifest.netAllowlist.join(', ')}`);
  if (manifest.permissions.length === 0) lines.push('· Nada más — no pide ningún permiso');
  return { question: `Instalar ${manifest.name}`, lines };
}

export const mismatchText = (manifestId: string, listingId: string) =>
  `El manifest del catálogo (${manifestId}) no coincide con el listing (${listingId})`;
