// The update feed: which latest.json the service may answer, how its package URLs read to the
// host, and which names the package route serves. No I/O here.

export const UPDATE_ERRORS = {
  broken: 'El registro de la última versión (latest.json) no es válido',
  unreadable: 'No se pudo leer el registro de la última versión (latest.json)',
  badName: 'Nombre de archivo inválido',
  notFound: 'Paquete de actualización no encontrado',
  badHost: 'Cabecera Host inválida',
} as const;

export type ReleaseRecord = Record<string, unknown>;
export type ParsedRecord = { ok: true; record: ReleaseRecord } | { ok: false; error: string };

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

// Any base the service answers on resolves a relative URL the same way; one that fails here
// ("//" has no host) fails for every origin.
const PROBE_BASE = 'http://127.0.0.1/api/updates/';

/** A scheme in front ("https:", "file:"): the feed named the whole URL itself. */
export function isAbsoluteUrl(url: string): boolean {
  return /^[a-z][a-z0-9+.-]*:/i.test(url);
}

/** Where a package entry's fields are wrong, or undefined. `where` names the entry in the error. */
function entryProblem(entry: Record<string, unknown>, where: string): string | undefined {
  for (const field of ['url', 'signature'] as const) {
    const value = entry[field];
    if (value === undefined) continue;
    if (typeof value !== 'string' || value === '') return `${where}"${field}" debe ser un texto no vacío`;
  }
  if (typeof entry.url === 'string' && !isAbsoluteUrl(entry.url)) {
    try {
      new URL(entry.url, PROBE_BASE);
    } catch {
      return `${where}"url" no es una dirección válida: ${JSON.stringify(entry.url)}`;
    }
  }
  if (entry.with_elevated_task !== undefined && typeof entry.with_elevated_task !== 'boolean') {
    return `${where}"with_elevated_task" debe ser true o false`;
  }
  return undefined;
}

/**
 * Reads latest.json. Only what the answer needs is checked: an object with a version, and
 * package entries whose fields have their types. Missing entries or fields are left to the
 * host's own check, so a feed can offer exactly the record a host test wants to see refused.
 */
export function parseReleaseRecord(text: string): ParsedRecord {
  const fail = (reason: string): ParsedRecord => ({ ok: false, error: `${UPDATE_ERRORS.broken}: ${reason}` });
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch (err) {
    return fail(`no es JSON (${(err as Error).message})`);
  }
  if (!isObject(value)) return fail('debe ser un objeto JSON');
  if (typeof value.version !== 'string' || value.version.trim() === '') return fail('"version" debe ser un texto no vacío');
  for (const field of ['notes', 'pub_date'] as const) {
    if (value[field] !== undefined && typeof value[field] !== 'string') return fail(`"${field}" debe ser un texto`);
  }
  const top = entryProblem(value, '');
  if (top) return fail(top);
  if (value.platforms !== undefined) {
    if (!isObject(value.platforms)) return fail('"platforms" debe ser un objeto');
    for (const [key, entry] of Object.entries(value.platforms)) {
      const where = `platforms[${JSON.stringify(key)}]`;
      if (!isObject(entry)) return fail(`${where} debe ser un objeto`);
      const problem = entryProblem(entry, `${where}.`);
      if (problem) return fail(problem);
    }
  }
  return { ok: true, record: value };
}

const resolveUrl = (url: unknown, base: string) => (typeof url === 'string' && !isAbsoluteUrl(url) ? new URL(url, base).href : url);

function withResolvedUrl(entry: Record<string, unknown>, base: string): Record<string, unknown> {
  return entry.url === undefined ? entry : { ...entry, url: resolveUrl(entry.url, base) };
}

/**
 * The record as the host reads it: relative package URLs resolved against `base` (the
 * service's "/api/updates/" as the request reached it), absolute ones as written. Takes a
 * record `parseReleaseRecord` accepted; the given record is left as it was.
 */
export function resolveReleaseUrls(record: ReleaseRecord, base: string): ReleaseRecord {
  const resolved = withResolvedUrl(record, base);
  if (!isObject(record.platforms)) return resolved;
  const platforms = Object.fromEntries(
    Object.entries(record.platforms).map(([key, entry]) => [key, withResolvedUrl(entry as Record<string, unknown>, base)]),
  );
  return { ...resolved, platforms };
}

/**
 * Whether a package name may be looked up in files/: 'ok', 400 for a name that could leave the
 * folder or is not a name at all, 404 for hidden files (kept private, like a missing one).
 */
export function packageNameCheck(name: string): 'ok' | 400 | 404 {
  if (name === '') return 404;
  // eslint-disable-next-line no-control-regex -- control characters are what is refused
  if (name === '.' || name === '..' || /[/\\\u0000-\u001f\u007f]/.test(name) || name.length > 255) return 400;
  if (name.startsWith('.')) return 404;
  return 'ok';
}

/** "http://host:port" from the request's protocol and Host header, or undefined for a malformed header. */
export function requestOrigin(protocol: string, host: string): string | undefined {
  if (protocol !== 'http' && protocol !== 'https') return undefined;
  if (!/^(\[[0-9a-fA-F:.]+\]|[A-Za-z0-9.-]+)(:\d{1,5})?$/.test(host)) return undefined;
  return `${protocol}://${host}`;
}
