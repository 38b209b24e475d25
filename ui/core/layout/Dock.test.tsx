import { act } from 'react';
import { expect, it } from 'vitest';
import { Dock } from './Dock';
import { registerDockEntry } from './registry';
import { useFirstUseStore } from './firstUse';
import { useLayoutStore } from './layoutStore';
import { useSettingsStore } from '../stores/settingsStore';
import { mountAsync } from '../testing/mount';

it('stays in view until it has been used once', async () => {
  useFirstUseStore.setState({ done: {} });
  useSettingsStore.setState({ dockPinned: false });
  let clicks = 0;
  const unregister = registerDockEntry({
    id: 'probe', label: 'Probe', icon: '·', origin: 'core', order: 1,
    build: () => ({ tooltip: 'Probe', enabled: true, active: 'inactive', onClick: () => clicks++ }),
  });
  const { host, unmount } = await mountAsync(<Dock />);
  const dock = () => host.querySelector('.dock')!;
  expect(dock().getAttribute('data-visible')).toBe('true');
  await act(async () => host.querySelector<HTMLButtonElement>('[data-dock="probe"]')!.click());
  expect(clicks).toBe(1);
  expect(dock().getAttribute('data-visible')).toBe('false');
  unmount();
  unregister();
});

it('shows an entry as on or off as soon as the members bar is shown or hidden', async () => {
  useLayoutStore.setState({ connectedBarVisible: true });
  const unregister = registerDockEntry({
    id: 'bar', label: 'Bar', icon: '·', origin: 'core', order: 1,
    build: () => ({
      tooltip: 'Bar', enabled: true, active: useLayoutStore.getState().connectedBarVisible ? 'group' : 'inactive',
      onClick: () => useLayoutStore.getState().setConnectedBarVisible(!useLayoutStore.getState().connectedBarVisible),
    }),
  });
  const { host, unmount } = await mountAsync(<Dock />);
  const button = () => host.querySelector<HTMLButtonElement>('[data-dock="bar"]')!;
  expect(button().className).toBe('active-group');
  await act(async () => button().click());
  expect(button().className).toBe('');
  await act(async () => button().click());
  expect(button().className).toBe('active-group');
  unmount();
  unregister();
});
