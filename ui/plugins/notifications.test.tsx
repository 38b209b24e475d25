import { act } from 'react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { mount } from '../core/testing/mount';
import { cutMessage, usePluginNotifications } from './notificationStore';
import { PluginNotifications } from './PluginNotifications';

const messages = () => usePluginNotifications.getState().notifications.map((n) => n.message);

beforeEach(() => {
  vi.useFakeTimers();
  usePluginNotifications.setState({ notifications: [] });
});
afterEach(() => vi.useRealTimers());

it('keeps the first 300 characters, never half a character', () => {
  expect(cutMessage('a'.repeat(400))).toBe('a'.repeat(300));
  expect(cutMessage('x'.repeat(300))).toBe('x'.repeat(300));
  expect(cutMessage('🚀'.repeat(301))).toBe('🚀'.repeat(300));
  usePluginNotifications.getState().push('b'.repeat(400), 'Sonda');
  expect(messages()).toEqual(['b'.repeat(300)]);
});

it('shows the last five: a sixth pushes out the oldest', () => {
  for (let i = 1; i <= 6; i++) usePluginNotifications.getState().push(`m${i}`, 'Sonda');
  expect(messages()).toEqual(['m2', 'm3', 'm4', 'm5', 'm6']);
  const ids = usePluginNotifications.getState().notifications.map((n) => n.id);
  expect(new Set(ids).size).toBe(5);
});

it('removes each one 4.5 s after it came', () => {
  usePluginNotifications.getState().push('first');
  vi.advanceTimersByTime(2_000);
  usePluginNotifications.getState().push('second');
  vi.advanceTimersByTime(2_499);
  expect(messages()).toEqual(['first', 'second']);
  vi.advanceTimersByTime(1);
  expect(messages()).toEqual(['second']);
  vi.advanceTimersByTime(2_000);
  expect(messages()).toEqual([]);
});

it('shows the source as a badge and closes an entry on its button', () => {
  const view = mount(<PluginNotifications />);
  expect(view.q('.plugin-toasts')).toBeNull();
  act(() => {
    usePluginNotifications.getState().push('Guardado', 'Tripulación');
    usePluginNotifications.getState().push('Sin fuente');
  });
  const toasts = view.qa('[data-plugin-toast]');
  expect(toasts.map((t) => t.querySelector('.plugin-toast-source')?.textContent ?? null)).toEqual(['Tripulación', null]);
  expect(toasts[0].textContent).toContain('Guardado');
  const close = toasts[0].querySelector<HTMLButtonElement>('button[aria-label="Cerrar notificación"]')!;
  act(() => close.click());
  expect(view.qa('[data-plugin-toast]').map((t) => t.textContent)).toEqual(['Sin fuente✕']);
});
