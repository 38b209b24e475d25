// Which request paths the plugin origin answers and with which content type. No I/O here.

/** A file under a plugin's version folder, or the status a refused path gets. */
export type PluginFilePath =
  | { ok: true; id: string; version: string; segments: string[] }
  | { ok: false; status: 400 | 404 };

const refused = (status: 400 | 404): PluginFilePath => ({ ok: false, status });

/**
 * Reads "/<id>/<version>/<file…>" from a request path (without its query). Every segment is
 * decoded once and must then be a plain name: no "." or "..", no separators, nothing hidden,
 * so neither "%2e%2e" nor "..%5c" nor an encoded slash can climb out of the version folder.
 * Folders are never listed.
 */
export function parsePluginPath(rawPath: string): PluginFilePath {
  if (!rawPath.startsWith('/') || rawPath.includes('\\') || /%5c/i.test(rawPath)) return refused(400);
  const raw = rawPath.slice(1).split('/');
  if (raw.length < 3 || raw.some((s) => s === '')) return refused(404);
  const segments: string[] = [];
  for (const part of raw) {
    let name: string;
    try {
      name = decodeURIComponent(part);
    } catch {
      return refused(400);
    }
    if (name === '.' || name === '..' || /[/\\\0]/.test(name)) return refused(400);
    // Dot-files and dot-folders (.git, .env, .DS_Store) stay private.
    if (name.startsWith('.')) return refused(404);
    segments.push(name);
  }
  return { ok: true, id: segments[0]!, version: segments[1]!, segments: segments.slice(2) };
}

/**
 * The content types the origin serves, by extension; other files are not served at all, so no
 * browser can be talked into reading one of them as a page or a script.
 */
export const CONTENT_TYPES: Readonly<Record<string, string>> = {
  html: 'text/html; charset=utf-8',
  htm: 'text/html; charset=utf-8',
  js: 'text/javascript; charset=utf-8',
  mjs: 'text/javascript; charset=utf-8',
  css: 'text/css; charset=utf-8',
  json: 'application/json; charset=utf-8',
  map: 'application/json; charset=utf-8',
  txt: 'text/plain; charset=utf-8',
  svg: 'image/svg+xml',
  png: 'image/png',
  jpg: 'image/jpeg',
  jpeg: 'image/jpeg',
  gif: 'image/gif',
  webp: 'image/webp',
  ico: 'image/x-icon',
  woff: 'font/woff',
  woff2: 'font/woff2',
  wasm: 'application/wasm',
  mp3: 'audio/mpeg',
  wav: 'audio/wav',
  ogg: 'audio/ogg',
};

export function contentTypeFor(fileName: string): string | undefined {
  const dot = fileName.lastIndexOf('.');
  if (dot <= 0) return undefined;
  const ext = fileName.slice(dot + 1).toLowerCase();
  return Object.hasOwn(CONTENT_TYPES, ext) ? CONTENT_TYPES[ext] : undefined;
}
