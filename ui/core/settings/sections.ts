import { create } from 'zustand';
import type { ReactNode } from 'react';
import { usePageStore } from '../stores/pageStore';

/** One page of the settings screen; the navigation groups sections under `group`, both by `order`. */
export interface SettingsSection {
  key: string;
  group: string;
  order: number;
  label: string;
  /** What the breadcrumb says when it differs from the navigation's label. */
  crumb?: string;
  title: string;
  description: string;
  render(): ReactNode;
}

/**
 * Where each section stands; the groups follow ("Dispositivos", "Control", "Apariencia",
 * "Desarrollador") and the first section is the one the screen opens on.
 */
export const SETTINGS_ORDER = {
  audio: 10,
  devices: 20,
  hotkeys: 30,
  sounds: 40,
  chat: 50,
  canvas: 60,
  appearance: 70,
  overlay: 80,
  developer: 90,
} as const;

export const useSettingsSections = create<{ sections: Record<string, SettingsSection> }>()(() => ({ sections: {} }));

export function registerSettingsSection(section: SettingsSection): () => void {
  useSettingsSections.setState((s) => ({ sections: { ...s.sections, [section.key]: section } }));
  return () =>
    useSettingsSections.setState((s) => {
      if (s.sections[section.key] !== section) return s;
      const sections = { ...s.sections };
      delete sections[section.key];
      return { sections };
    });
}

/** Sections in order, grouped; a group stands where its first section would. */
export function groupSections(sections: Record<string, SettingsSection>): { group: string; sections: SettingsSection[] }[] {
  const groups: { group: string; sections: SettingsSection[] }[] = [];
  for (const s of Object.values(sections).sort((a, b) => a.order - b.order)) {
    const g = groups.find((x) => x.group === s.group);
    if (g) g.sections.push(s);
    else groups.push({ group: s.group, sections: [s] });
  }
  return groups;
}

/** The section the settings screen shows; null for the first one. */
export const useSettingsNav = create<{ key: string | null; select(key: string | null): void }>()((set) => ({
  key: null,
  select: (key) => set({ key }),
}));

/** Opens the settings screen, at a given section when one is named. */
export function openSettings(key: string | null = null): void {
  useSettingsNav.getState().select(key);
  usePageStore.getState().setPage('settings');
}
