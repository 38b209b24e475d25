// The plugins installed in the user's channels, as the service last told them; saved so that the
// dock shows them at start before the service answers.
import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { api } from '../core/api/catalogue';
import { savedStorage } from '../core/persist';
import { useAuthStore } from '../core/stores/authStore';
import { NO_SESSION } from './errors';
import { keepInstall, keepInstalls, replaceChannel, replaceOne, restoreInstalls, type PluginInstall } from './installs';
import { resyncRegistrations } from './resync';

export const PLUGIN_INSTALLS_KEY = 'zefra-plugin-installs';
export const PLUGIN_INSTALLS_VERSION = 2;

export interface PluginInstallState {
  installs: PluginInstall[];
  fetchForChannel(channelId: string): Promise<void>;
  install(channelId: string, pluginId: string, version: string): Promise<void>;
  setEnabled(channelId: string, pluginId: string, enabled: boolean): Promise<void>;
  uninstall(channelId: string, pluginId: string): Promise<void>;
  applyRevocations(pluginIds: readonly string[]): void;
}

function sessionToken(): string {
  const token = useAuthStore.getState().token;
  if (!token) throw new Error(NO_SESSION);
  return token;
}

const warn = (...args: unknown[]) => console.warn(...args);

export const usePluginInstallStore = create<PluginInstallState>()(
  persist(
    (set, get) => ({
      installs: [],

      async fetchForChannel(channelId) {
        const answer = await api.plugins.channelInstalls(channelId, sessionToken());
        if (!Array.isArray(answer)) throw new Error('El servidor respondió algo que no es una lista de plugins');
        set({ installs: replaceChannel(get().installs, channelId, keepInstalls(answer, channelId, warn)) });
        resyncRegistrations();
      },

      async install(channelId, pluginId, version) {
        const answer = await api.plugins.install(channelId, pluginId, version, sessionToken());
        const kept = keepInstall(answer, channelId);
        if ('dropped' in kept && kept.dropped === 'invalid-manifest') warn(`[plugins] manifest del server inválido para ${kept.pluginId} — install ignorada:`, kept.problems);
        set({ installs: replaceOne(get().installs, channelId, pluginId, 'install' in kept ? kept.install : null) });
        resyncRegistrations();
      },

      async setEnabled(channelId, pluginId, enabled) {
        await api.plugins.setEnabled(channelId, pluginId, enabled, sessionToken());
        set({ installs: get().installs.map((i) => (i.serverId === channelId && i.pluginId === pluginId ? { ...i, enabled } : i)) });
        resyncRegistrations();
      },

      async uninstall(channelId, pluginId) {
        await api.plugins.uninstall(channelId, pluginId, sessionToken());
        set({ installs: replaceOne(get().installs, channelId, pluginId, null) });
        resyncRegistrations();
      },

      applyRevocations(pluginIds) {
        if (pluginIds.length === 0) return;
        const revoked = new Set(pluginIds);
        const before = get().installs;
        const after = before.filter((i) => !revoked.has(i.pluginId));
        if (after.length === before.length) return;
        set({ installs: after });
        resyncRegistrations();
      },
    }),
    {
      name: PLUGIN_INSTALLS_KEY,
      version: PLUGIN_INSTALLS_VERSION,
      storage: savedStorage<Pick<PluginInstallState, 'installs'>>(),
      partialize: (s) => ({ installs: s.installs }),
      // The first saved shape keyed installs differently; they come back from the service anyway.
      migrate: () => ({ installs: [] }),
      merge: (saved, current) => {
        return { ...current, installs: restoreInstalls((saved as { installs?: unknown } | undefined)?.installs) };
      },
    },
  ),
);
export const pluginInstallStore = usePluginInstallStore;
