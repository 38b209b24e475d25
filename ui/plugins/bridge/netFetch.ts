// "net.fetch": a plugin's outbound HTTP request, made by the interface page for it. The rules
// (which URL, host, method and headers) are checked before anything leaves the page.
import { FETCH_MAX_BYTES, FETCH_TIMEOUT_MS, PluginError, quoted } from './protocol';

const LOOPBACK = new Set(['localhost', '127.0.0.1', '[::1]']);
const PASSED_HEADERS = new Set(['accept', 'content-type', 'authorization']);
const METHODS = new Set(['GET', 'POST']);

export interface FetchRequest {
  url: string;
  host: string;
  method: 'GET' | 'POST';
  headers: Record<string, string>;
  body?: string;
}

export interface FetchResult {
  status: number;
  ok: boolean;
  contentType: string | null;
  body: string;
}

/** Whether `host` is named by an allow-list entry: "*.x" covers hosts under x, not x itself. */
export function hostAllowed(host: string, allowlist: readonly string[]): boolean {
  const h = host.toLowerCase();
  return allowlist.some((entry) => {
    const e = entry.toLowerCase();
    if (e.startsWith('*.')) {
      const suffix = e.slice(2);
      return h.endsWith(`.${suffix}`) && h.length > suffix.length + 1;
    }
    return h === e;
  });
}

function isRecord(v: unknown): v is Record<string, unknown> {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}

/**
 * The request a plugin may make from its params, or the refusal. `onRefusedHost` hears a host
 * outside the allow-list (the bridge logs it).
 */
export function checkFetchRequest(params: unknown, pluginId: string, allowlist: readonly string[], onRefusedHost?: (host: string) => void): FetchRequest {
  const p = isRecord(params) ? params : {};
  if (typeof p.url !== 'string') throw new PluginError('invalid-request', 'net.fetch requiere { url: string }');
  let url: URL;
  try {
    url = new URL(p.url);
  } catch {
    throw new PluginError('invalid-request', `URL inválida: ${p.url}`);
  }
  const host = url.hostname.toLowerCase();
  if (!(url.protocol === 'https:' || (url.protocol === 'http:' && LOOPBACK.has(host)))) {
    throw new PluginError('invalid-request', 'net.fetch solo admite https (http solo hacia localhost)');
  }
  if (!hostAllowed(host, allowlist)) {
    onRefusedHost?.(host);
    throw new PluginError('permission-denied', `El host ${quoted(host)} no está en el netAllowlist del manifest de ${pluginId}`);
  }
  const init = isRecord(p.init) ? p.init : {};
  const method = init.method === undefined || init.method === null ? 'GET' : String(init.method).toUpperCase();
  if (!METHODS.has(method)) throw new PluginError('invalid-request', `Método HTTP no permitido: ${method} (válidos: GET, POST)`);
  const headers: Record<string, string> = {};
  if (isRecord(init.headers)) {
    for (const [name, value] of Object.entries(init.headers)) {
      if (PASSED_HEADERS.has(name.toLowerCase()) && typeof value === 'string') headers[name.toLowerCase()] = value;
    }
  }
  const request: FetchRequest = { url: url.href, host, method: method as FetchRequest['method'], headers };
  // A GET carries no body; a body of another type than text is dropped like an extra header.
  if (method === 'POST' && typeof init.body === 'string') request.body = init.body;
  return request;
}

export const TIMEOUT_TEXT = `net.fetch superó el timeout de ${FETCH_TIMEOUT_MS / 1000}s`;
export const TOO_LARGE_TEXT = `La respuesta supera ${FETCH_MAX_BYTES / 1000} KB`;

class TooLarge extends Error {}

async function readLimited(res: Response, controller: AbortController): Promise<Uint8Array> {
  const chunks: Uint8Array[] = [];
  let total = 0;
  const add = (chunk: Uint8Array) => {
    total += chunk.byteLength;
    if (total > FETCH_MAX_BYTES) {
      controller.abort();
      throw new TooLarge();
    }
    chunks.push(chunk);
  };
  if (res.body) {
    const reader = res.body.getReader();
    try {
      for (;;) {
        const { done, value } = await reader.read();
        if (done) break;
        if (value) add(value);
      }
    } catch (e) {
      reader.cancel().catch(() => {
        // Already gone with the aborted request.
      });
      throw e;
    }
  } else {
    add(new Uint8Array(await res.arrayBuffer()));
  }
  const out = new Uint8Array(total);
  let at = 0;
  for (const c of chunks) {
    out.set(c, at);
    at += c.byteLength;
  }
  return out;
}

/**
 * Sends the request without cookies or other credentials, refusing redirects, and gives up after
 * the time-out or past the size limit; every failure is a `PluginError`.
 */
export async function performFetch(request: FetchRequest, fetchImpl: typeof fetch = fetch): Promise<FetchResult> {
  const controller = new AbortController();
  let timedOut = false;
  const timer = setTimeout(() => {
    timedOut = true;
    controller.abort();
  }, FETCH_TIMEOUT_MS);
  try {
    const res = await fetchImpl(request.url, {
      method: request.method,
      headers: request.headers,
      body: request.body,
      credentials: 'omit',
      redirect: 'error',
      referrerPolicy: 'no-referrer',
      signal: controller.signal,
    });
    const bytes = await readLimited(res, controller);
    return {
      status: res.status,
      ok: res.ok,
      contentType: res.headers.get('content-type'),
      body: new TextDecoder('utf-8').decode(bytes),
    };
  } catch (e) {
    if (e instanceof TooLarge) throw new PluginError('quota-exceeded', TOO_LARGE_TEXT);
    if (timedOut) throw new PluginError('internal-error', TIMEOUT_TEXT);
    const message = e instanceof Error ? e.message : String(e);
    throw new PluginError('internal-error', `net.fetch falló (¿el host respondió con un redirect?): ${message}`);
  } finally {
    clearTimeout(timer);
  }
}
