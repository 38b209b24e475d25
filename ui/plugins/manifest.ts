// The plugin manifest ("zefra-plugin.json"): what a plugin declares and the one check that both
// the interface and the development service run on it. Pure: no DOM, no imports, runs under Node.

/** The version of the plugin message protocol this host speaks. */
export const BRIDGE_API_VERSION = 1;

export const MANIFEST_FILE = 'zefra-plugin.json';

export const PLUGIN_PERMISSIONS = ['storage', 'members:read', 'channels:read', 'voice:read', 'events:voice', 'net:fetch'] as const;
export type PluginPermission = (typeof PLUGIN_PERMISSIONS)[number];

/** What the install confirmation says each permission allows. */
export const PERMISSION_TEXTS: Readonly<Record<PluginPermission, string>> = {
  storage: 'Guardar datos propios en este servidor (cuota 1 MB)',
  'members:read': 'Ver la lista de miembros del servidor',
  'channels:read': 'Ver los canales del servidor (F2+)',
  'voice:read': 'Ver quién está en qué sala de voz (F2+)',
  'events:voice': 'Recibir eventos de voz en tiempo real (F2+)',
  'net:fetch': 'Conectarse a internet (solo a sus dominios declarados)',
};

export interface PluginManifest {
  id: string;
  name: string;
  version: string;
  apiVersion: 1;
  minZefraVersion?: string;
  author?: string;
  description?: string;
  icon?: string;
  defaultSize?: { width: number; height: number };
  entry: string;
  surfaces: 'canvas'[];
  permissions: PluginPermission[];
  netAllowlist: string[];
}

export type ManifestCheck = { ok: true; manifest: PluginManifest } | { ok: false; problems: string[] };

const ID_RE = /^[a-z0-9]+(?:\.[a-z0-9]+(?:-[a-z0-9]+)*)+$/;
const SEMVER_RE = /^\d+\.\d+\.\d+(?:-[A-Za-z0-9.-]+)?$/;
const HOST_PATTERN_RE = /^(?:\*\.)?[A-Za-z0-9.-]+$/;
const SCHEME_RE = /^[A-Za-z][A-Za-z0-9+.-]*:/;
// eslint-disable-next-line no-control-regex
const CONTROL_RE = /[\u0000-\u001f\u007f]/;

const NAME_MAX = 60;
const AUTHOR_MAX = 80;
const DESCRIPTION_MAX = 300;
const ICON_MAX = 200;
const WIDTH = { min: 220, max: 1600 };
const HEIGHT = { min: 160, max: 1200 };

export const MSG = {
  id: 'id debe ser DNS inverso en minúsculas (ej: tech.zefra.sc-fleet)',
  nameEmpty: 'name no puede estar vacío',
  nameLong: `name supera ${NAME_MAX} caracteres`,
  version: 'version debe ser semver (ej: 1.0.0)',
  apiVersion: `apiVersion incompatible: este host implementa la versión ${BRIDGE_API_VERSION} del Bridge`,
  minZefraVersion: 'minZefraVersion debe ser semver',
  icon: 'icon debe ser una ruta relativa simple, sin esquema ni ".."',
  entryMissing: 'entry es obligatorio (ej: index.html)',
  entry: 'entry debe ser una ruta relativa simple, sin esquema ni ".."',
  surface: "la única superficie soportada en v1 es 'canvas'",
  surfacesEmpty: 'surfaces no puede estar vacío',
  permission: `permiso desconocido (válidos: ${PLUGIN_PERMISSIONS.join(', ')})`,
  netAllowlist: 'netAllowlist debe contener hostnames (admite "*.dominio"), no URLs',
} as const;

// A base that stands for any plugin's folder: a relative path resolved against it must land
// inside it, whatever the URL parser makes of the text.
const PROBE_BASE = 'https://plugin.invalid/probe/1.0.0/';

/**
 * A path the host may resolve against a plugin's base URL without leaving it: no leading "/" or
 * "\", no scheme, no "..", no encoded dot (the server would decode "%2e%2e" into ".."), no
 * backslash (the URL parser reads it as "/"), no control characters (the parser drops tabs and
 * new lines), and the resolved URL still under the base.
 */
export function isSimpleRelativePath(path: string): boolean {
  if (path === '' || path.startsWith('/') || path.includes('\\') || path.includes('..')) return false;
  if (SCHEME_RE.test(path) || /%2e/i.test(path) || CONTROL_RE.test(path) || path.trim() !== path) return false;
  let resolved: URL;
  try {
    resolved = new URL(path, PROBE_BASE);
  } catch {
    return false;
  }
  return resolved.href.startsWith(PROBE_BASE) && resolved.href.length > PROBE_BASE.length;
}

function describe(value: unknown): string {
  if (value === null) return 'null';
  if (Array.isArray(value)) return 'una lista';
  return typeof value;
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/**
 * Checks a parsed manifest. Answers the cleaned manifest (unknown keys dropped, empty lists for
 * missing "permissions" and "netAllowlist") or every problem found, each as
 * "<path>: <message>" with "(raíz)" for the object itself.
 */
export function validateManifest(input: unknown): ManifestCheck {
  const problems: string[] = [];
  const problem = (path: string, message: string) => problems.push(`${path}: ${message}`);
  if (!isRecord(input)) {
    return { ok: false, problems: [`(raíz): se esperaba un objeto, llegó ${describe(input)}`] };
  }
  const m = input;
  const has = (key: string) => Object.prototype.hasOwnProperty.call(m, key) && m[key] !== undefined;

  // Optional text with a length cap: the plain messages for the fields without their own.
  const optionalText = (key: string, max: number): string | undefined => {
    if (!has(key)) return undefined;
    const v = m[key];
    if (typeof v !== 'string') {
      problem(key, `${key} debe ser texto (llegó ${describe(v)})`);
      return undefined;
    }
    if (v.length > max) problem(key, `${key} supera ${max} caracteres`);
    return v;
  };

  const id = has('id') ? m.id : undefined;
  if (typeof id !== 'string' || !ID_RE.test(id)) problem('id', MSG.id);

  const name = has('name') ? m.name : undefined;
  if (typeof name !== 'string') problem('name', has('name') ? `name debe ser texto (llegó ${describe(name)})` : MSG.nameEmpty);
  else if (name.length < 1) problem('name', MSG.nameEmpty);
  else if (name.length > NAME_MAX) problem('name', MSG.nameLong);

  const version = has('version') ? m.version : undefined;
  if (typeof version !== 'string' || !SEMVER_RE.test(version)) problem('version', MSG.version);

  if (m.apiVersion !== BRIDGE_API_VERSION) problem('apiVersion', MSG.apiVersion);

  let minZefraVersion: string | undefined;
  if (has('minZefraVersion')) {
    const v = m.minZefraVersion;
    if (typeof v !== 'string' || !SEMVER_RE.test(v)) problem('minZefraVersion', MSG.minZefraVersion);
    else minZefraVersion = v;
  }

  const author = optionalText('author', AUTHOR_MAX);
  const description = optionalText('description', DESCRIPTION_MAX);

  let icon: string | undefined;
  if (has('icon')) {
    const v = m.icon;
    if (typeof v !== 'string') problem('icon', `icon debe ser texto (llegó ${describe(v)})`);
    else if (v.length > ICON_MAX) problem('icon', `icon supera ${ICON_MAX} caracteres`);
    else if (!isSimpleRelativePath(v)) problem('icon', MSG.icon);
    else icon = v;
  }

  let defaultSize: PluginManifest['defaultSize'];
  if (has('defaultSize')) {
    const v = m.defaultSize;
    if (!isRecord(v)) {
      problem('defaultSize', `defaultSize debe ser un objeto con width y height (llegó ${describe(v)})`);
    } else {
      const dim = (key: 'width' | 'height', range: { min: number; max: number }): number | undefined => {
        const d = v[key];
        const path = `defaultSize.${key}`;
        if (typeof d !== 'number' || !Number.isInteger(d)) {
          problem(path, `${key} debe ser un número entero`);
          return undefined;
        }
        if (d < range.min) problem(path, `${key} mínimo: ${range.min}`);
        else if (d > range.max) problem(path, `${key} máximo: ${range.max}`);
        else return d;
        return undefined;
      };
      const width = dim('width', WIDTH);
      const height = dim('height', HEIGHT);
      if (width !== undefined && height !== undefined) defaultSize = { width, height };
    }
  }

  const entry = has('entry') ? m.entry : undefined;
  if (typeof entry !== 'string' || entry.length < 1) problem('entry', MSG.entryMissing);
  else if (!isSimpleRelativePath(entry)) problem('entry', MSG.entry);

  const surfaces = has('surfaces') ? m.surfaces : undefined;
  if (!Array.isArray(surfaces)) {
    problem('surfaces', has('surfaces') ? `surfaces debe ser una lista (llegó ${describe(surfaces)})` : MSG.surfacesEmpty);
  } else if (surfaces.length === 0) {
    problem('surfaces', MSG.surfacesEmpty);
  } else {
    surfaces.forEach((s, i) => {
      if (s !== 'canvas') problem(`surfaces.${i}`, MSG.surface);
    });
  }

  const permissions: PluginPermission[] = [];
  if (has('permissions')) {
    const v = m.permissions;
    if (!Array.isArray(v)) problem('permissions', `permissions debe ser una lista (llegó ${describe(v)})`);
    else
      v.forEach((p, i) => {
        if (typeof p !== 'string' || !(PLUGIN_PERMISSIONS as readonly string[]).includes(p)) problem(`permissions.${i}`, MSG.permission);
        else if (!permissions.includes(p as PluginPermission)) permissions.push(p as PluginPermission);
      });
  }

  const netAllowlist: string[] = [];
  if (has('netAllowlist')) {
    const v = m.netAllowlist;
    if (!Array.isArray(v)) problem('netAllowlist', MSG.netAllowlist);
    else
      v.forEach((h, i) => {
        if (typeof h !== 'string' || !HOST_PATTERN_RE.test(h)) problem(`netAllowlist.${i}`, MSG.netAllowlist);
        else netAllowlist.push(h);
      });
  }

  if (problems.length > 0) return { ok: false, problems };

  const manifest: PluginManifest = {
    id: id as string,
    name: name as string,
    version: version as string,
    apiVersion: BRIDGE_API_VERSION,
    entry: entry as string,
    surfaces: (surfaces as unknown[]).map(() => 'canvas' as const),
    permissions,
    netAllowlist,
  };
  if (minZefraVersion !== undefined) manifest.minZefraVersion = minZefraVersion;
  if (author !== undefined) manifest.author = author;
  if (description !== undefined) manifest.description = description;
  if (icon !== undefined) manifest.icon = icon;
  if (defaultSize !== undefined) manifest.defaultSize = defaultSize;
  return { ok: true, manifest };
}

/** Problems as one text, each on a line of its own after "Manifest inválido:". */
export function manifestProblemsText(problems: readonly string[]): string {
  return 'Manifest inválido:' + problems.map((p) => `\n· ${p}`).join('');
}
