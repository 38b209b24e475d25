// A developer plugin's storage: one JSON object of keys in this computer's web storage per
// plugin and channel, so a plugin in the making never writes to the service.
import { DEV_STORAGE_MAX_CHARS, PluginError } from './protocol';

export const devStorageKey = (pluginId: string, channelId: string) => `zefra-plugin-data:${pluginId}:${channelId}`;

export const QUOTA_TEXT = `Cuota de storage superada (${DEV_STORAGE_MAX_CHARS / 1000} KB por plugin por servidor)`;

type Entries = Record<string, unknown>;

// Keys are the plugin's own text: kept on an object without prototype, so "__proto__" is a key.
function read(name: string): Entries {
  const out: Entries = Object.create(null);
  let parsed: unknown;
  try {
    const raw = localStorage.getItem(name);
    parsed = raw === null ? null : JSON.parse(raw);
  } catch {
    return out;
  }
  if (!parsed || typeof parsed !== 'object' || Array.isArray(parsed)) return out;
  for (const [k, v] of Object.entries(parsed)) out[k] = v;
  return out;
}

export function devStorageGet(pluginId: string, channelId: string, key: string): unknown {
  const entries = read(devStorageKey(pluginId, channelId));
  return Object.prototype.hasOwnProperty.call(entries, key) ? entries[key] : null;
}

export function devStorageSet(pluginId: string, channelId: string, key: string, value: unknown): void {
  const name = devStorageKey(pluginId, channelId);
  const entries = read(name);
  entries[key] = value === undefined ? null : value;
  const text = JSON.stringify(entries);
  if (text.length > DEV_STORAGE_MAX_CHARS) throw new PluginError('quota-exceeded', QUOTA_TEXT);
  localStorage.setItem(name, text);
}

export function devStorageDelete(pluginId: string, channelId: string, key: string): void {
  const name = devStorageKey(pluginId, channelId);
  const entries = read(name);
  if (!Object.prototype.hasOwnProperty.call(entries, key)) return;
  delete entries[key];
  localStorage.setItem(name, JSON.stringify(entries));
}
