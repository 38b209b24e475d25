// Saved maps keyed by user id (volumes, notes). Ids reach them from companions and from the
// service, so a key is checked before it is stored, maps are capped, and every read is an
// own-property lookup: a key such as "constructor" must not find Object.prototype's members.

/** Longer than any id the service issues (UUIDs are 36 characters), short enough to keep maps small. */
export const USER_ID_MAX_LENGTH = 128;
/** Entries a saved per-user map keeps; the least recently set go first. */
export const USER_MAP_LIMIT = 500;

const USER_ID_SHAPE = /^[A-Za-z0-9_.:-]+$/;

/** A user id as the service may send it: 1 to 128 letters, digits, "_", ".", ":" or "-". */
export function isUserId(value: unknown): value is string {
  return (
    typeof value === 'string' &&
    value.length > 0 &&
    value.length <= USER_ID_MAX_LENGTH &&
    USER_ID_SHAPE.test(value) &&
    value !== '__proto__'
  );
}

/** The entry stored under `id`, never an inherited member. */
export function ownEntry<V>(map: Record<string, V>, id: string): V | undefined {
  return Object.hasOwn(map, id) ? map[id] : undefined;
}

/**
 * The map with `id` set to `value` as its newest entry. Entries keep the order they were last set
 * in, so the oldest ones are dropped beyond `limit`. (Ids that look like array indices, "42",
 * always enumerate first in JavaScript and so count as the oldest.)
 */
export function withEntry<V>(map: Record<string, V>, id: string, value: V, limit = USER_MAP_LIMIT): Record<string, V> {
  const entries = Object.entries(map).filter(([k]) => k !== id);
  entries.push([id, value]);
  return Object.fromEntries(entries.slice(Math.max(0, entries.length - limit)));
}

/** The map without `id`. */
export function withoutEntry<V>(map: Record<string, V>, id: string): Record<string, V> {
  return Object.fromEntries(Object.entries(map).filter(([k]) => k !== id));
}

export interface RestoredUserMap<V> {
  map: Record<string, V>;
  /** What was saved differs from the map: a bad key or value, a corrected value, or entries beyond the limit. */
  changed: boolean;
}

/**
 * A saved map as the store takes it back: only valid ids, only values that `take` accepts (it
 * may also correct them), and only the newest `limit` of them.
 */
export function restoreUserMap<V>(raw: unknown, take: (value: unknown) => V | undefined, limit = USER_MAP_LIMIT): RestoredUserMap<V> {
  if (!raw || typeof raw !== 'object' || Array.isArray(raw)) return { map: {}, changed: raw !== undefined && raw !== null };
  const all = Object.entries(raw as Record<string, unknown>);
  const kept: [string, V][] = [];
  let changed = false;
  for (const [id, v] of all) {
    const value = isUserId(id) ? take(v) : undefined;
    if (value === undefined) changed = true;
    else {
      if (!Object.is(value, v)) changed = true;
      kept.push([id, value]);
    }
  }
  const newest = kept.slice(Math.max(0, kept.length - limit));
  return { map: Object.fromEntries(newest), changed: changed || newest.length < kept.length };
}
