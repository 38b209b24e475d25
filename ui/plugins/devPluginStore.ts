// Plugins a developer loads from a URL: visible in every channel, kept until removed.
import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { savedStorage } from '../core/persist';
import { errorText } from './errors';
import { MANIFEST_FILE, manifestProblemsText, validateManifest, type PluginManifest } from './manifest';
import { trimBase } from './paths';
import { resyncRegistrations } from './resync';

export const DEV_PLUGINS_KEY = 'zefra-dev-plugins';
export const DEV_PLUGINS_VERSION = 1;

/**
 * Where a developer serves a plugin in the examples. Inside the desktop program the page may
 * fetch only from the service and this address, so it is the one a developer plugin loads from.
 */
export const DEV_EXAMPLE_URL = 'http://localhost:1420';

export interface DevPlugin {
  url: string;
  manifest: PluginManifest;
}

export interface DevPluginState {
  plugins: DevPlugin[];
  lastError: string | null;
  loadFromUrl(text: string): Promise<boolean>;
  remove(pluginId: string): void;
  clearError(): void;
}

export const INVALID_URL = `URL inválida — usá http(s), ej: ${DEV_EXAMPLE_URL}`;

/** The plugin's base from what the developer typed, or null when it is no http(s) URL. */
export function devPluginBase(text: string): string | null {
  let url: URL;
  try {
    url = new URL(text.trim());
  } catch {
    return null;
  }
  if (url.protocol !== 'http:' && url.protocol !== 'https:') return null;
  return trimBase(url.href);
}

function restorePlugins(saved: unknown): DevPlugin[] {
  if (!Array.isArray(saved)) return [];
  const out: DevPlugin[] = [];
  for (const p of saved) {
    if (!p || typeof p !== 'object') continue;
    const { url, manifest } = p as { url?: unknown; manifest?: unknown };
    if (typeof url !== 'string' || devPluginBase(url) === null) continue;
    const checked = validateManifest(manifest);
    if (!checked.ok || out.some((o) => o.manifest.id === checked.manifest.id)) continue;
    out.push({ url: devPluginBase(url)!, manifest: checked.manifest });
  }
  return out;
}

export const useDevPluginStore = create<DevPluginState>()(
  persist(
    (set, get) => ({
      plugins: [],
      lastError: null,

      async loadFromUrl(text) {
        const base = devPluginBase(text);
        if (base === null) {
          set({ lastError: INVALID_URL });
          return false;
        }
        let res: Response;
        try {
          res = await fetch(`${base}/${MANIFEST_FILE}`, { cache: 'no-store' });
        } catch (e) {
          set({ lastError: `No pude conectar con ${base} — ¿está disponible el servidor del plugin? (${errorText(e)})` });
          return false;
        }
        if (!res.ok) {
          set({ lastError: `No encontré ${MANIFEST_FILE} en ${base} (HTTP ${res.status})` });
          return false;
        }
        let raw: unknown;
        try {
          raw = await res.json();
        } catch (e) {
          set({ lastError: manifestProblemsText([`(raíz): ${MANIFEST_FILE} no es JSON válido (${errorText(e)})`]) });
          return false;
        }
        const checked = validateManifest(raw);
        if (!checked.ok) {
          set({ lastError: manifestProblemsText(checked.problems) });
          return false;
        }
        const manifest = checked.manifest;
        set({ plugins: [...get().plugins.filter((p) => p.manifest.id !== manifest.id), { url: base, manifest }], lastError: null });
        resyncRegistrations();
        return true;
      },

      remove(pluginId) {
        set({ plugins: get().plugins.filter((p) => p.manifest.id !== pluginId) });
        resyncRegistrations();
      },

      clearError() {
        set({ lastError: null });
      },
    }),
    {
      name: DEV_PLUGINS_KEY,
      version: DEV_PLUGINS_VERSION,
      storage: savedStorage<Pick<DevPluginState, 'plugins'>>(),
      partialize: (s) => ({ plugins: s.plugins }),
      merge: (saved, current) => ({ ...current, plugins: restorePlugins((saved as { plugins?: unknown } | undefined)?.plugins) }),
    },
  ),
);
export const devPluginStore = useDevPluginStore;

/** Whether `pluginId` runs as a developer plugin (its storage then stays on this computer). */
export function isDevPlugin(pluginId: string): boolean {
  return useDevPluginStore.getState().plugins.some((p) => p.manifest.id === pluginId);
}
