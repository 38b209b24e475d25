import { act } from 'react';
import { expect, it, vi } from 'vitest';
import { useStatusMenuRequest } from '../../core/people/statusMenuRequest';
import { useOwnStatusStore } from '../../core/people/ownStatus';
import { useSettingsStore } from '../../core/stores/settingsStore';
import { mountAsync } from '../../core/testing/mount';
import { usePresenceStore } from './presenceStore';
import { StatusMenu } from './StatusMenu';
import { startPresenceSession } from './session';

it('lists the four statuses with the chosen one ticked, sets the one clicked, and closes on Escape', async () => {
  vi.useFakeTimers();
  const stop = startPresenceSession();
  usePresenceStore.setState({ manualStatus: 'online', autoAfk: true });
  useSettingsStore.setState({ afkEnabled: true, afkMinutes: 5 });
  const { host, unmount } = await mountAsync(<StatusMenu />);
  expect(host.textContent).toBe('');
  await act(async () => useStatusMenuRequest.getState().open({ x: 10, y: 700 }));
  const menu = host.querySelector('[data-status-menu]')!;
  expect(menu.textContent).toContain('Auto-ausente activo');
  expect([...menu.querySelectorAll('[data-status]')].map((b) => b.textContent)).toEqual([
    'DisponibleVisible y con sonidos✓',
    'AusenteMarcado como inactivo',
    'No molestarSilencia el ding de whispers',
    'InvisibleNadie te ve conectado',
  ]);
  expect(useOwnStatusStore.getState().status).toBe('afk');
  await act(async () => menu.querySelector<HTMLButtonElement>('button[title="Más tiempo"]')!.click());
  expect(useSettingsStore.getState().afkMinutes).toBe(10);
  await act(async () => menu.querySelector<HTMLButtonElement>('[data-status="dnd"]')!.click());
  expect(usePresenceStore.getState()).toMatchObject({ manualStatus: 'dnd', autoAfk: false });
  expect(useOwnStatusStore.getState().status).toBe('dnd');
  expect(host.querySelector('[data-status-menu]')).toBeNull();

  await act(async () => useStatusMenuRequest.getState().open({ x: 10, y: 700 }));
  await act(async () => void vi.advanceTimersByTime(60));
  await act(async () => void document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' })));
  expect(host.querySelector('[data-status-menu]')).toBeNull();
  unmount();
  stop();
  vi.useRealTimers();
});
