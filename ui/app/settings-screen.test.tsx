import { act } from 'react';
import { expect, it } from 'vitest';
import { SettingsScreen } from '../core/settings/SettingsScreen';
import { registerFeatures } from './features';
import { usePageStore } from '../core/stores/pageStore';
import { openSettings } from '../core/settings/sections';
import { mount, mountAsync } from '../core/testing/mount';

it('opens the settings on Audio, with the groups of every registered section in their order; Escape leaves', async () => {
  Object.defineProperty(navigator, 'mediaDevices', {
    configurable: true,
    value: { getUserMedia: async () => Promise.reject(new Error('no device')), enumerateDevices: async () => [] },
  });
  registerFeatures();
  const { host, unmount } = await mountAsync(<SettingsScreen />);
  const nav = [...host.querySelectorAll('nav > div')].map((g) => [
    g.querySelector('.group')?.textContent,
    [...g.querySelectorAll('button')].map((b) => b.textContent),
  ]);
  expect(nav).toEqual([
    ['Dispositivos', ['Audio', 'Tablet / LAN']],
    ['Control', ['Atajos', 'Sonidos']],
    ['Apariencia', ['Chat', 'Canvas', 'Apariencia', 'Overlay']],
  ]);
  expect(host.querySelector('.page-head')?.textContent).toContain('Ajustes · Audio');
  expect(host.querySelector('nav button.sel')?.textContent).toBe('Audio');

  // Escape leaves, unless it was typed into a field.
  usePageStore.setState({ page: 'settings' });
  const field = document.createElement('input');
  host.appendChild(field);
  await act(async () => field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })));
  expect(usePageStore.getState().page).toBe('settings');
  await act(async () => document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' })));
  expect(usePageStore.getState().page).toBe('main');
  unmount();
});

it('opens at a named section, and at the first one again when opened plainly', async () => {
  registerFeatures();
  const { host, renderAsync, unmount } = mount();
  await act(async () => openSettings('hotkeys'));
  await renderAsync(<SettingsScreen />);
  expect(usePageStore.getState().page).toBe('settings');
  expect(host.querySelector('nav button.sel')?.textContent).toBe('Atajos');
  expect(host.querySelector('[data-hotkeys-page]')).not.toBeNull();
  await act(async () => openSettings());
  expect(host.querySelector('nav button.sel')?.textContent).toBe('Audio');
  unmount();
});
