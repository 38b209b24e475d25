import { act } from 'react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { HotkeysPage } from './HotkeysPage';
import { useBindingStore } from './bindingStore';
import { defaultBindings } from './binding';
import { useChannelStore } from '../../community/channels/channelStore';
import { useAuthStore } from '../../core/stores/authStore';
import { api } from '../../core/api/catalogue';
import { mountAsync, type Mounted } from '../../core/testing/mount';

let view: Mounted;
let host: HTMLDivElement;
const buttons = () => [...host.querySelectorAll('button')];
const button = (text: string) => buttons().find((b) => b.textContent === text)!;
const row = (list: string) => host.querySelector(`[data-binding-row="${list}"]`)!;

beforeEach(async () => {
  useBindingStore.setState({ bindings: defaultBindings(), bindingCaptureActive: false });
  useAuthStore.setState({ token: 't' } as never);
  useChannelStore.setState({ channels: [{ id: 'c1', name: 'Flota' } as never, { id: 'c2', name: 'Otra' } as never], selectedChannelId: 'c2' });
  vi.spyOn(api.channels, 'rooms').mockImplementation(async (id) =>
    id === 'c2' ? ([{ id: 'r1', channel_id: 'c2', name: 'Alpha' }, { id: 'r2', channel_id: 'c2', name: 'Bravo' }] as never) : ([] as never),
  );
  view = await mountAsync(<HotkeysPage />);
  host = view.host;
});

afterEach(() => {
  view.unmount();
  vi.restoreAllMocks();
});

const key = (code: string, init: KeyboardEventInit = {}) =>
  act(async () => void window.dispatchEvent(new KeyboardEvent('keydown', { code, cancelable: true, ...init })));

it('captures Ctrl+V for push-to-talk, shows it, and removes it with its ×', async () => {
  expect(row('ptt').textContent).toBe('Hablar (PTT)`×+ Añadir');
  expect(row('whisperAll').textContent).toBe('Whisper a todas las salasSin asignarAsignar');
  await act(async () => button('+ Añadir').click());
  expect(row('ptt').textContent).toContain('Presioná…');
  expect(useBindingStore.getState().bindingCaptureActive).toBe(true);
  await key('ControlLeft', { ctrlKey: true });
  await key('KeyV', { ctrlKey: true });
  expect(useBindingStore.getState().bindings.ptt).toEqual([{ type: 'key', code: 'Backquote' }, { type: 'key', code: 'KeyV', modifiers: ['ctrl'] }]);
  expect(useBindingStore.getState().bindingCaptureActive).toBe(false);
  expect(row('ptt').textContent).toBe('Hablar (PTT)`×Ctrl+V×+ Añadir');
  await act(async () => row('ptt').querySelector<HTMLButtonElement>('button[title="Quitar este atajo"]')!.click());
  expect(useBindingStore.getState().bindings.ptt).toEqual([{ type: 'key', code: 'KeyV', modifiers: ['ctrl'] }]);
});

it('Escape cancels a capture and assigns nothing', async () => {
  await act(async () => button('Asignar').click());
  await key('Escape');
  expect(useBindingStore.getState().bindings.whisperAll).toEqual([]);
  expect(row('whisperAll').textContent).toContain('Asignar');
});

it('the matrix: a new keybind captures at once, its rooms are ticked, and deleting it drops its rooms', async () => {
  expect(host.textContent).toContain('Todavía no tienes keybinds. Crea uno para empezar a mapear salas.');
  expect(host.querySelector<HTMLSelectElement>('[data-matrix-channel]')!.value).toBe('c2');
  await act(async () => button('+ keybind').click());
  expect(button('Escuchando…')).toBeDefined();
  await key('Backquote');
  // The push-to-talk key moved to the keybind.
  expect(useBindingStore.getState().bindings.ptt).toEqual([]);
  const id = useBindingStore.getState().bindings.whisperKeybinds[0].id;
  expect(host.querySelector(`th[data-keybind="${id}"]`)!.textContent).toBe('`Cambiar✕');
  expect(host.querySelector('thead th')!.textContent).toBe('Sala \\ Keybind');
  const box = host.querySelector<HTMLInputElement>('[data-matrix-room="r2"] input[type=checkbox]')!;
  await act(async () => box.click());
  expect(useBindingStore.getState().bindings.whisperRooms).toEqual({ [id]: ['r2'] });
  await act(async () => host.querySelector<HTMLButtonElement>('button[title="Eliminar keybind"]')!.click());
  expect(useBindingStore.getState().bindings).toMatchObject({ whisperKeybinds: [], whisperRooms: {} });
});

it('a channel without rooms, and no channels at all, say so', async () => {
  await act(async () => void useBindingStore.getState().addKeybind());
  const select = host.querySelector<HTMLSelectElement>('[data-matrix-channel]')!;
  await act(async () => {
    select.value = 'c1';
    select.dispatchEvent(new Event('change', { bubbles: true }));
  });
  expect(host.textContent).toContain('Este servidor no tiene salas todavía.');
  await act(async () => useChannelStore.setState({ channels: [], selectedChannelId: null }));
  expect(host.textContent).toContain('No estás en ningún servidor.');
  expect(select.textContent).toBe('Sin servidores');
});
