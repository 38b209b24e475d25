// Plugin rules: the catalogue built from the plugin folder's manifests, who may use an install,
// data keys and the data quota. No I/O here: the folder is read by plugin-catalog.ts.

import { MANIFEST_FILE, validateManifest, type PluginManifest } from '../../../ui/plugins/manifest.js';
import type { Checked } from './validation.js';

export { MANIFEST_FILE, type PluginManifest };

export const TIERS = ['official', 'verified', 'community'] as const;
export type Tier = (typeof TIERS)[number];
/** The repository's plugins are the project's own. */
export const DEFAULT_TIER: Tier = 'official';

export interface CatalogPlugin {
  id: string;
  tier: Tier;
  /** Every version in the folder, highest first. */
  versions: string[];
  manifests: ReadonlyMap<string, PluginManifest>;
}

export type Catalogue = ReadonlyMap<string, CatalogPlugin>;

/** One `<id>/<version>/` folder as read from disk. */
export interface VersionFolder {
  /** Folder names. */
  id: string;
  version: string;
  /** Shown in problems, e.g. "plugins/tech.zefra.roster/1.0.0/zefra-plugin.json". */
  label: string;
  /** The manifest's text; undefined when the file is missing. */
  manifestText: string | undefined;
  /** Whether a relative path names a file inside the version folder. */
  hasFile(relativePath: string): boolean;
}

/** The listing answered by the catalogue endpoint. */
export interface CatalogListing {
  id: string;
  name: string;
  version: string;
  author: string;
  description: string;
  tier: Tier;
  revoked: boolean;
}

const SEMVER = /^(\d+)\.(\d+)\.(\d+)(?:-([0-9A-Za-z.-]+))?$/;

/** Semantic version precedence: numbers, then a release above its pre-releases, then pre-release fields. */
export function compareVersions(a: string, b: string): number {
  const x = SEMVER.exec(a);
  const y = SEMVER.exec(b);
  if (!x || !y) return a < b ? -1 : a > b ? 1 : 0;
  for (let i = 1; i <= 3; i++) {
    const d = Number(x[i]) - Number(y[i]);
    if (d !== 0) return Math.sign(d);
  }
  if (x[4] === undefined || y[4] === undefined) return x[4] === y[4] ? 0 : x[4] === undefined ? 1 : -1;
  const p = x[4].split('.');
  const q = y[4].split('.');
  for (let i = 0; i < Math.max(p.length, q.length); i++) {
    if (p[i] === undefined) return -1;
    if (q[i] === undefined) return 1;
    const numeric = /^\d+$/.test(p[i]!) && /^\d+$/.test(q[i]!);
    const d = numeric ? Number(p[i]) - Number(q[i]) : p[i]! < q[i]! ? -1 : p[i]! > q[i]! ? 1 : 0;
    if (d !== 0) return Math.sign(d);
  }
  return 0;
}

/** The path part of a manifest's relative path, as a file inside the version folder. */
function filePart(path: string): string {
  return path.split(/[?#]/, 1)[0]!;
}

/**
 * Builds the catalogue from the folder's manifests, each checked by the interface's own
 * `validateManifest`, or answers every problem found (a start must not go ahead on any).
 */
export function buildCatalogue(folders: readonly VersionFolder[]): { ok: true; value: Catalogue } | { ok: false; error: string[] } {
  const problems: string[] = [];
  const found = new Map<string, { tier: Tier; tierFrom: string; manifests: Map<string, PluginManifest> }>();
  for (const folder of folders) {
    const problem = (text: string) => problems.push(`${folder.label}: ${text}`);
    if (folder.manifestText === undefined) {
      problem(`falta ${MANIFEST_FILE}`);
      continue;
    }
    let raw: unknown;
    try {
      raw = JSON.parse(folder.manifestText);
    } catch (err) {
      problem(`no es JSON válido (${(err as Error).message})`);
      continue;
    }
    const checked = validateManifest(raw);
    if (!checked.ok) {
      for (const p of checked.problems) problem(p);
      continue;
    }
    const manifest = checked.manifest;
    let bad = false;
    if (manifest.id !== folder.id) {
      problem(`id "${manifest.id}" no coincide con la carpeta "${folder.id}"`);
      bad = true;
    }
    if (manifest.version !== folder.version) {
      problem(`version "${manifest.version}" no coincide con la carpeta "${folder.version}"`);
      bad = true;
    }
    if (!folder.hasFile(filePart(manifest.entry))) {
      problem(`entry: no existe el archivo "${filePart(manifest.entry)}"`);
      bad = true;
    }
    if (manifest.icon !== undefined && !folder.hasFile(filePart(manifest.icon))) {
      problem(`icon: no existe el archivo "${filePart(manifest.icon)}"`);
      bad = true;
    }
    // The tier is the catalogue's word on a plugin, not part of the manifest the clients check.
    const rawTier = (raw as { tier?: unknown }).tier;
    let tier: Tier = DEFAULT_TIER;
    if (rawTier !== undefined) {
      if (!(TIERS as readonly unknown[]).includes(rawTier)) {
        problem(`tier debe ser uno de ${TIERS.join(', ')}`);
        bad = true;
      } else {
        tier = rawTier as Tier;
      }
    }
    if (bad) continue;
    const entry = found.get(folder.id);
    if (!entry) {
      found.set(folder.id, { tier, tierFrom: folder.label, manifests: new Map([[folder.version, manifest]]) });
    } else if (entry.tier !== tier) {
      problem(`tier "${tier}" distinto del de ${entry.tierFrom} ("${entry.tier}")`);
    } else {
      entry.manifests.set(folder.version, manifest);
    }
  }
  if (problems.length) return { ok: false, error: problems };
  const catalogue = new Map<string, CatalogPlugin>();
  for (const id of [...found.keys()].sort()) {
    const { tier, manifests } = found.get(id)!;
    catalogue.set(id, { id, tier, manifests, versions: [...manifests.keys()].sort((a, b) => compareVersions(b, a)) });
  }
  return { ok: true, value: catalogue };
}

export function latestManifest(plugin: CatalogPlugin): PluginManifest {
  return plugin.manifests.get(plugin.versions[0]!)!;
}

export function catalogListing(plugin: CatalogPlugin, revoked: boolean): CatalogListing {
  const m = latestManifest(plugin);
  return { id: m.id, name: m.name, version: m.version, author: m.author ?? '', description: m.description ?? '', tier: plugin.tier, revoked };
}

// Installs

export const PLUGIN_NOT_FOUND = 'Plugin no encontrado';
export const VERSION_NOT_FOUND = 'Esa versión del plugin no existe en el catálogo';
export const PLUGIN_REVOKED_INSTALL = 'Este plugin fue revocado: no se puede instalar';
export const PLUGIN_REVOKED_ENABLE = 'Este plugin fue revocado: no se puede activar';
export const NOT_INSTALLED = 'El plugin no está instalado en este canal';
export const PLUGIN_DISABLED = 'El plugin está desactivado en este canal';
export const PLUGIN_REVOKED = 'El plugin fue revocado';
export const permissionNotDeclared = (permission: string) => `El plugin no declara el permiso "${permission}"`;

export interface InstallState {
  enabled: boolean;
  revoked: boolean;
  /** The installed version's manifest; undefined when that version left the folder. */
  manifest: PluginManifest | undefined;
}

/**
 * What a running plugin may do with an install: only an installed, enabled, unrevoked plugin
 * that declares the permission. Answers the refusal's text, or undefined when allowed.
 */
export function installRefusal(install: InstallState | undefined, permission: string): string | undefined {
  if (!install || !install.manifest) return NOT_INSTALLED;
  if (install.revoked) return PLUGIN_REVOKED;
  if (!install.enabled) return PLUGIN_DISABLED;
  if (!install.manifest.permissions.includes(permission as PluginManifest['permissions'][number])) return permissionNotDeclared(permission);
  return undefined;
}

// Data

export const DATA_KEY_MAX = 256;
/** Characters of one plugin's data in one channel, serialised as one JSON object of keys. */
export const DATA_QUOTA_CHARS = 1_000_000;
export const KEY_INVALID = `La clave debe tener de 1 a ${DATA_KEY_MAX} caracteres`;
export const QUOTA_EXCEEDED = `Cuota de storage superada (${DATA_QUOTA_CHARS / 1000} KB por plugin por servidor)`;

export function checkDataKey(key: string): Checked<string> {
  return key.length >= 1 && key.length <= DATA_KEY_MAX ? { ok: true, value: key } : { ok: false, error: KEY_INVALID };
}

/** What one key and its value add to the serialised object: `"key":value`. */
export function dataEntrySize(key: string, valueJson: string): number {
  return JSON.stringify(key).length + 1 + valueJson.length;
}

/** The serialised object's length: braces, the entries and the commas between them. */
export function dataTotalSize(entrySizes: readonly number[], count: number): number {
  return 2 + entrySizes.reduce((a, b) => a + b, 0) + Math.max(0, count - 1);
}
