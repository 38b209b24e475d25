// Saved stores: a JSON object { state, version } in web storage, rewritten at every change by
// zustand's persist middleware through this storage.
import type { PersistStorage, StorageValue } from 'zustand/middleware';

function webStorage(): Storage | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    return null;
  }
}

/**
 * Reads what a store saved. Unreadable data, or a record whose state is not an object, reads as
 * nothing saved (the store starts from its defaults); a missing version is taken as it stands.
 */
export function readSavedRecord(name: string): StorageValue<Record<string, unknown>> | null {
  let raw: string | null;
  try {
    raw = webStorage()?.getItem(name) ?? null;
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
  const { state, version } = parsed as { state?: unknown; version?: unknown };
  if (!state || typeof state !== 'object' || Array.isArray(state)) return null;
  return { state: { ...(state as Record<string, unknown>) }, version: typeof version === 'number' ? version : undefined };
}

/** Storage for `persist`: web storage when there is one, otherwise the store lives in memory for this run. */
export function savedStorage<S>(): PersistStorage<S> {
  return {
    getItem: (name) => readSavedRecord(name) as StorageValue<S> | null,
    setItem(name, value) {
      try {
        webStorage()?.setItem(name, JSON.stringify(value));
      } catch {
        // No room or no web storage: the store keeps working in memory.
      }
    },
    removeItem(name) {
      try {
        webStorage()?.removeItem(name);
      } catch {
        // Nothing saved to remove.
      }
    },
  };
}

/** A shallow merge of what was saved over the store's state; a saved field never replaces an action. */
export function mergeSaved<S extends object>(saved: unknown, current: S): S {
  const merged: Record<string, unknown> = { ...(current as Record<string, unknown>), ...(saved && typeof saved === 'object' ? saved : {}) };
  for (const [k, v] of Object.entries(current)) if (typeof v === 'function') merged[k] = v;
  return merged as S;
}
