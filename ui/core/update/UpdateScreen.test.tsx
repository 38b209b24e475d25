import { act } from 'react';
import { beforeEach, expect, it } from 'vitest';
import { mount } from '../testing/mount';
import { UpdateScreen } from './UpdateScreen';
import { useUpdateStore, type UpdateStatus } from './updateStore';

const initial = useUpdateStore.getState();
beforeEach(() => useUpdateStore.setState(initial, true));

const lines = (root: HTMLElement) => [...root.querySelectorAll('[data-update-screen] > div')].map((d) => d.textContent);

it.each<[UpdateStatus, string]>([
  ['available', 'Preparando descarga...'],
  ['downloading', 'Descargando actualización...'],
  ['done', 'Instalando... la app se reiniciará ahora'],
  ['checking', 'Actualizando...'],
  ['error', 'Actualizando...'],
])('status %s shows its line between the version and the warning', (status, line) => {
  useUpdateStore.setState({ status, version: '0.49.0' });
  const view = mount(<UpdateScreen />);
  expect(lines(view.host)).toEqual(['ZEFRA', 'Nueva versión disponible — v0.49.0', line, 'No cierres la aplicación', '']);
});

it('leaves the version line out while the version is unknown and follows the store', async () => {
  useUpdateStore.setState({ status: 'available', version: null });
  const view = mount(<UpdateScreen />);
  expect(lines(view.host)).toEqual(['ZEFRA', 'Preparando descarga...', 'No cierres la aplicación', '']);
  await act(async () => useUpdateStore.setState({ status: 'downloading', version: '1.2.3' }));
  expect(lines(view.host)).toEqual(['ZEFRA', 'Nueva versión disponible — v1.2.3', 'Descargando actualización...', 'No cierres la aplicación', '']);
});

it('has the sliding bar and no context menu', () => {
  useUpdateStore.setState({ status: 'done', version: '0.49.0' });
  const view = mount(<UpdateScreen />);
  expect(view.q('.update-bar > .update-bar-fill')).not.toBeNull();
  const menu = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
  view.q('.update-brand')!.dispatchEvent(menu);
  expect(menu.defaultPrevented).toBe(true);
});
