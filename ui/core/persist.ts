// Saved stores: a JSON object { state, version } in web storage, rewritten at every change.

export type Migration = (state: Record<string, unknown>, fromVersion: number) => Record<string, unknown>;

function storage(): Storage | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    return null;
  }
}

/**
 * Reads the saved state. An older numeric version is migrated (and `migrated` is set so the
 * caller writes it back); a missing version is taken as it stands. Unreadable data gives null.
 */
export function readSaved(key: string, version: number, migrate: Migration): { state: Record<string, unknown>; migrated: boolean } | null {
  let raw: string | null;
  try {
    raw = storage()?.getItem(key) ?? null;
  } catch {
    return null;
  }
  if (raw === null) return null;
  let parsed: unknown;
  try {
    parsed = JSON.parse(raw);
  } catch {
    return null;
  }
  if (!parsed || typeof parsed !== 'object') return null;
  const { state, version: saved } = parsed as { state?: unknown; version?: unknown };
  if (!state || typeof state !== 'object' || Array.isArray(state)) return null;
  const copy = { ...(state as Record<string, unknown>) };
  if (typeof saved === 'number' && saved !== version) return { state: migrate(copy, saved), migrated: true };
  return { state: copy, migrated: false };
}

export function writeSaved(key: string, state: object, version: number): void {
  const plain: Record<string, unknown> = {};
  for (const [k, v] of Object.entries(state)) if (typeof v !== 'function') plain[k] = v;
  try {
    storage()?.setItem(key, JSON.stringify({ state: plain, version }));
  } catch {
    // No web storage: the store keeps working in memory for this run.
  }
}
