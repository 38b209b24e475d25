// The plugins' module types and dock entries, rebuilt from the installs and the developer
// plugins after every change of either.
import { useState, type ComponentType } from 'react';
import { create } from 'zustand';
import { isHost } from '../core/host';
import { useLayoutStore } from '../core/layout/layoutStore';
import { registerDockEntry, registerModule, unregisterModule, useRegistries, type ModuleContentProps } from '../core/layout/registry';
import { useChannelStore } from '../community/channels/channelStore';
import { useDevPluginStore, type DevPlugin } from './devPluginStore';
import type { PluginInstall } from './installs';
import type { PluginManifest } from './manifest';
import { dockIconUrl } from './paths';
import { PluginFrame } from './PluginFrame';
import { usePluginInstallStore } from './pluginInstallStore';

export const PLUGIN_ORIGIN = 'plugin';
export const PLUGIN_DOCK_ORDER = 500;
export const PLUGIN_DEFAULT_SIZE = { width: 720, height: 520 };

export const pluginType = (pluginId: string) => `plugin:${pluginId}`;
export const pluginModuleId = (pluginId: string, channelId: string) => `plugin:${pluginId}:${channelId}`;

export interface PlannedPlugin {
  id: string;
  manifest: PluginManifest;
  baseUrl: string;
  /** The channels it shows in; null for every channel (a developer plugin). */
  channels: Set<string> | null;
}

/**
 * Which plugins to register: each enabled installed plugin once (the first install's manifest and
 * base), shown where it is enabled, and every developer plugin, shown everywhere and taking the
 * place of an installed one with the same id. Pure.
 */
export function planPlugins(installs: readonly PluginInstall[], devPlugins: readonly DevPlugin[]): PlannedPlugin[] {
  const plan = new Map<string, PlannedPlugin>();
  for (const i of installs) {
    if (!i.enabled) continue;
    const known = plan.get(i.pluginId);
    if (known) known.channels?.add(i.serverId);
    else plan.set(i.pluginId, { id: i.pluginId, manifest: i.manifest, baseUrl: i.baseUrl, channels: new Set([i.serverId]) });
  }
  for (const d of devPlugins) plan.set(d.manifest.id, { id: d.manifest.id, manifest: d.manifest, baseUrl: d.url, channels: null });
  return [...plan.values()];
}

export const shownIn = (p: Pick<PlannedPlugin, 'channels'>, channelId: string | null) => channelId === null || p.channels === null || p.channels.has(channelId);

// What each plugin's window shows, kept by value so that a refresh with the same manifest does
// not reload a running frame.
interface Hosted {
  manifest: PluginManifest;
  baseUrl: string;
  key: string;
}
const useHostedPlugins = create<{ plugins: Record<string, Hosted> }>()(() => ({ plugins: {} }));

const contents = new Map<string, ComponentType<ModuleContentProps>>();
function contentFor(pluginId: string): ComponentType<ModuleContentProps> {
  let Content = contents.get(pluginId);
  if (!Content) {
    Content = function PluginModule({ module }: ModuleContentProps) {
      const hosted = useHostedPlugins((s) => s.plugins[pluginId]);
      if (!hosted || !module.channelId) return null;
      return <PluginFrame manifest={hosted.manifest} baseUrl={hosted.baseUrl} channelId={module.channelId} />;
    };
    contents.set(pluginId, Content);
  }
  return Content;
}

const PLUG = '🔌';

/** The plugin's icon at 22 by 22 pixels, or the plug when it has none or it does not load. */
export function PluginDockIcon({ src }: { src: string | null }) {
  const [failed, setFailed] = useState<string | null>(null);
  if (!src || failed === src) return <span className="plugin-dock-icon plugin-dock-plug">{PLUG}</span>;
  return <img className="plugin-dock-icon" src={src} alt="" width={22} height={22} onError={() => setFailed(src)} />;
}

function toggleModule(p: PlannedPlugin, channelId: string): void {
  const layout = useLayoutStore.getState();
  const id = pluginModuleId(p.id, channelId);
  if (layout.modules.some((m) => m.id === id)) layout.closeModule(id);
  else layout.openModule({ id, type: pluginType(p.id), title: p.manifest.name, channelId });
}

let registered = new Map<string, PlannedPlugin>();

export function syncPluginRegistrations(): void {
  const plan = planPlugins(usePluginInstallStore.getState().installs, useDevPluginStore.getState().plugins);
  const next = new Map(plan.map((p) => [p.id, p]));

  for (const id of registered.keys()) {
    if (next.has(id)) continue;
    unregisterModule(pluginType(id));
    useRegistries.setState((s) => {
      const dock = { ...s.dock };
      delete dock[id];
      return { dock };
    });
  }

  const hosted = { ...useHostedPlugins.getState().plugins };
  for (const id of Object.keys(hosted)) if (!next.has(id)) delete hosted[id];
  const inHost = isHost();
  for (const p of plan) {
    const key = JSON.stringify([p.manifest, p.baseUrl]);
    if (hosted[p.id]?.key !== key) hosted[p.id] = { manifest: p.manifest, baseUrl: p.baseUrl, key };
    registerModule({
      id: pluginType(p.id),
      title: p.manifest.name,
      surface: 'canvas',
      origin: PLUGIN_ORIGIN,
      component: contentFor(p.id),
      defaultSize: p.manifest.defaultSize ?? PLUGIN_DEFAULT_SIZE,
      closeOnChannelSwitch: true,
    });
    registerDockEntry({
      id: p.id,
      label: p.manifest.name,
      icon: <PluginDockIcon src={dockIconUrl(p.manifest, p.baseUrl, inHost)} />,
      origin: PLUGIN_ORIGIN,
      order: PLUGIN_DOCK_ORDER,
      build() {
        const channelId = useChannelStore.getState().selectedChannelId;
        const open = !!channelId && useLayoutStore.getState().modules.some((m) => m.id === pluginModuleId(p.id, channelId));
        return {
          tooltip: `${p.manifest.name} (plugin)`,
          enabled: !!channelId,
          hidden: !shownIn(p, channelId),
          active: open ? 'group' : 'inactive',
          onClick() {
            if (channelId) toggleModule(p, channelId);
          },
        };
      },
    });
  }
  useHostedPlugins.setState({ plugins: hosted });
  registered = next;

  // A window of a plugin that is gone, or no longer enabled in its channel, closes with it.
  const layout = useLayoutStore.getState();
  for (const m of layout.modules) {
    if (!m.type.startsWith('plugin:')) continue;
    const p = next.get(m.type.slice('plugin:'.length));
    if (!p || (m.channelId !== undefined && !shownIn(p, m.channelId))) layout.closeModule(m.id);
  }
}
