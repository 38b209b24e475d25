import { act } from 'react';
import { expect, it, vi } from 'vitest';
import type { Channel, Room } from '../../../core/api/types';
import { mountAsync } from '../../../core/testing/mount';

const api = vi.hoisted(() => ({ channels: { renameRoom: vi.fn() } }));
vi.mock('../../../core/api/catalogue', () => ({ api }));

import { RoomsSection } from './RoomsSection';
import { useChannelStore } from '../channelStore';
import { useAuthStore } from '../../../core/stores/authStore';

const channel = { id: 'c1', name: 'Escuadra' } as Channel;
const carrack: Room = { id: 'r1', channel_id: 'c1', name: 'Carrack', parent_id: null, is_command: false, tactical_ship_id: null, tactical_view_mode: null };

it('keeps the room editor after a rename so that its message shows, and follows renames from elsewhere', async () => {
  api.channels.renameRoom.mockResolvedValue({ ...carrack, name: 'Polaris' });
  useAuthStore.setState({ token: 'tok' });
  useChannelStore.setState({ rooms: [carrack] });
  const { host, unmount } = await mountAsync(<RoomsSection channel={channel} />);
  const input = () => host.querySelector<HTMLInputElement>('[aria-label="Nombre de la sala"]')!;
  const setInput = (value: string) => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(input(), value);
    input().dispatchEvent(new Event('input', { bubbles: true }));
  };
  await act(async () => setInput('Polaris'));
  const save = [...host.querySelectorAll('button')].find((b) => b.textContent === 'Guardar')!;
  await act(async () => save.click());
  expect(api.channels.renameRoom).toHaveBeenCalledWith('c1', 'r1', 'Polaris', 'tok');
  expect(host.querySelector('[data-room-editor="Polaris"]')?.textContent).toContain('Nombre actualizado');

  await act(async () => useChannelStore.setState({ rooms: [{ ...carrack, name: 'Idris' }] }));
  expect(input().value).toBe('Idris');
  unmount();
});
