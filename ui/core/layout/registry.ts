import { create } from 'zustand';
import type { ComponentType, ReactNode } from 'react';
import type { ModuleRecord } from './module';

export interface ModuleContentProps {
  module: ModuleRecord;
  zoom: number;
}

export interface ModuleType {
  id: string;
  title: string;
  surface: 'canvas';
  origin: string;
  component: ComponentType<ModuleContentProps>;
  defaultSize: { width: number; height: number };
  closeOnChannelSwitch: boolean;
}

export type DockActive = 'group' | 'personal' | 'inactive';

export interface DockBuild {
  tooltip: string;
  enabled: boolean;
  active: DockActive;
  badge?: number;
  /** Left out of the dock for now (a plugin not installed in the selected channel). */
  hidden?: boolean;
  onClick(): void;
  onAltClick?(e: { x: number; y: number }): void;
}

export interface DockEntry {
  id: string;
  label: string;
  icon: ReactNode;
  origin: string;
  order: number;
  build(): DockBuild;
}

/** What the signed-in screens are about: the channel chosen in the rail, if any. */
export interface Scope {
  channelId: string | null;
}

/**
 * A piece of the signed-in screens. "rail" panels stand in the left sidebar; "channel" panels stand
 * over the canvas while a channel is selected; "empty" panels stand in the main view while none is; "session" panels live as long as the session and
 * draw nothing or float over everything (menus); all three stay mounted under full-screen pages. "page" panels stand over the
 * full-screen pages while one is shown.
 */
export interface PanelEntry {
  id: string;
  slot: 'rail' | 'channel' | 'empty' | 'session' | 'page';
  order: number;
  component: ComponentType;
}

/** A full-screen page over the main view, shown while the page store names it and `shown` agrees. */
export interface PageEntry {
  id: string;
  component: ComponentType;
  shown?(scope: Scope): boolean;
}

interface Registries {
  modules: Record<string, ModuleType>;
  dock: Record<string, DockEntry>;
  panels: Record<string, PanelEntry>;
  pages: Record<string, PageEntry>;
}

// Zustand so that screens re-render when a feature or plugin registers or removes an entry.
export const useRegistries = create<Registries>()(() => ({ modules: {}, dock: {}, panels: {}, pages: {} }));

function register<K extends keyof Registries>(kind: K, id: string, entry: Registries[K][string]): () => void {
  useRegistries.setState((s) => ({ [kind]: { ...s[kind], [id]: entry } }) as Partial<Registries>);
  return () =>
    useRegistries.setState((s) => {
      if (s[kind][id] !== entry) return s;
      const next = { ...s[kind] };
      delete next[id];
      return { [kind]: next } as Partial<Registries>;
    });
}

export const registerPanel = (panel: PanelEntry) => register('panels', panel.id, panel);
export const registerPage = (page: PageEntry) => register('pages', page.id, page);

export function panelsIn(panels: Record<string, PanelEntry>, slot: PanelEntry['slot']): PanelEntry[] {
  return Object.values(panels)
    .filter((p) => p.slot === slot)
    .sort((a, b) => a.order - b.order);
}

export const registerModule = (type: ModuleType) => register('modules', type.id, type);

export function unregisterModule(id: string): void {
  useRegistries.setState((s) => {
    const modules = { ...s.modules };
    delete modules[id];
    return { modules };
  });
}

export const registerDockEntry = (entry: DockEntry) => register('dock', entry.id, entry);

export function moduleDefaultSize(type: string): { width: number; height: number } {
  return useRegistries.getState().modules[type]?.defaultSize ?? { width: 480, height: 400 };
}

/** Module types that close on a channel switch; the titles of known types for restored layouts. */
export function closesOnChannelSwitch(type: string): boolean {
  return useRegistries.getState().modules[type]?.closeOnChannelSwitch ?? CLOSE_ON_SWITCH.has(type);
}

// Types whose content arrives with later features still close on a switch when a layout holds them.
const CLOSE_ON_SWITCH = new Set(['channel-chat', 'room-chat', 'whiteboard-channel', 'notes-channel', 'document-viewer', 'calendar']);

/** Ids of the open modules bound to another channel whose type closes when the channel changes. */
export function modulesToCloseOnSwitch(modules: ModuleRecord[], selected: string | null): string[] {
  return modules.filter((m) => m.channelId && m.channelId !== selected && closesOnChannelSwitch(m.type)).map((m) => m.id);
}
