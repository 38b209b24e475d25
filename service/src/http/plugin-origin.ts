// The plugin origin: a second listener, apart from the API's origin, that serves the files of the
// catalogue's plugins. Plugin pages run sandboxed in frames loaded from here.
import { createReadStream, statSync } from 'node:fs';
import { createServer, type IncomingMessage, type Server, type ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';
import { join } from 'node:path';
import { contentTypeFor, parsePluginPath } from '../domain/plugin-paths.js';
import type { Catalogue } from '../domain/plugins.js';
import { fileInside } from '../plugin-catalog.js';

interface Logger {
  warn(obj: object, msg: string): void;
}

export interface PluginOrigin {
  /** The listener's own origin, e.g. http://127.0.0.1:8788 */
  url: string;
  close(): Promise<void>;
}

const COMMON_HEADERS = {
  'x-content-type-options': 'nosniff',
  // Plugin files are public; a sandboxed frame has an opaque origin, so its module scripts and
  // its own fetches are cross-origin requests. No credentials are ever allowed.
  'access-control-allow-origin': '*',
  'cross-origin-resource-policy': 'cross-origin',
  // A developer edits files while the service runs.
  'cache-control': 'no-cache',
};

function refuse(res: ServerResponse, status: number, extra: Record<string, string> = {}): void {
  const body = status === 404 ? 'No encontrado' : status === 405 ? 'Método no permitido' : 'Solicitud inválida';
  res.writeHead(status, { ...COMMON_HEADERS, 'content-type': 'text/plain; charset=utf-8', 'content-length': Buffer.byteLength(body), ...extra });
  res.end(body);
}

export function pluginFileHandler(dir: string, catalogue: Catalogue, log: Logger) {
  return (req: IncomingMessage, res: ServerResponse): void => {
    if (req.method !== 'GET' && req.method !== 'HEAD') return refuse(res, 405, { allow: 'GET, HEAD' });
    const path = parsePluginPath((req.url ?? '').split('?', 1)[0]!);
    if (!path.ok) return refuse(res, path.status);
    // Only the folders the catalogue checked: a stray folder or a broken version is not served.
    if (!catalogue.get(path.id)?.manifests.has(path.version)) return refuse(res, 404);
    const type = contentTypeFor(path.segments[path.segments.length - 1]!);
    if (!type) return refuse(res, 404);
    const root = join(dir, path.id, path.version);
    const file = join(root, ...path.segments);
    if (!fileInside(root, file)) return refuse(res, 404);
    let size: number;
    try {
      size = statSync(file).size;
    } catch {
      return refuse(res, 404);
    }
    res.writeHead(200, { ...COMMON_HEADERS, 'content-type': type, 'content-length': size });
    if (req.method === 'HEAD') {
      res.end();
      return;
    }
    const stream = createReadStream(file);
    stream.on('error', (err) => {
      log.warn({ err, file }, 'plugin file not sent');
      res.destroy();
    });
    stream.pipe(res);
  };
}

export async function startPluginOrigin(
  options: { host: string; port: number; dir: string; catalogue: Catalogue; log: Logger },
): Promise<PluginOrigin> {
  const server: Server = createServer(pluginFileHandler(options.dir, options.catalogue, options.log));
  await new Promise<void>((resolve, reject) => {
    server.once('error', reject);
    server.listen(options.port, options.host, () => {
      server.off('error', reject);
      resolve();
    });
  });
  const address = server.address() as AddressInfo;
  const host = address.family === 'IPv6' ? `[${address.address}]` : address.address;
  return {
    url: `http://${host}:${address.port}`,
    close: () => new Promise<void>((resolve) => {
      server.close(() => resolve());
      server.closeAllConnections();
    }),
  };
}
