import { create } from 'zustand';
import type { ComponentType, ReactNode } from 'react';
import type { ModuleRecord } from './layoutStore';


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

interface Registries {
  modules: Record<string, ModuleType>;
  dock: Record<string, DockEntry>;
}

// Zustand so that screens re-render when a feature or plugin registers or removes an entry.
export const useRegistries = create<Registries>()(() => ({ modules: {}, dock: {} }));

export function registerModule(type: ModuleType): () => void {
  useRegistries.setState((s) => ({ modules: { ...s.modules, [type.id]: type } }));
  return () => unregisterModule(type.id);
}

export function unregisterModule(id: string): void {
  useRegistries.setState((s) => {
    const modules = { ...s.modules };
    delete modules[id];
    return { modules };
  });
}

export function registerDockEntry(entry: DockEntry): () => void {
  useRegistries.setState((s) => ({ dock: { ...s.dock, [entry.id]: entry } }));
  return () =>
    useRegistries.setState((s) => {
      const dock = { ...s.dock };
      delete dock[entry.id];
      return { dock };
    });
}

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
