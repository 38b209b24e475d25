import { beforeEach, expect, it, vi } from 'vitest';

const channel = (id: string) => ({ id, name: id, image_url: null, invite_code: 'x', owner_id: 'u', my_role: 'member', is_owner: false });

beforeEach(() => {
  localStorage.clear();
  vi.resetModules();
});

async function restoredStore(saved: unknown) {
  localStorage.setItem('zefra-selected-channel', JSON.stringify(saved));
  const api = { channels: { list: vi.fn(async () => [channel('c1'), channel('c2')]), rooms: vi.fn(async (id: string) => [{ id: `${id}-r`, channel_id: id }]) } };
  vi.doMock('../../core/api/catalogue', () => ({ api }));
  const { useAuthStore } = await import('../../core/stores/authStore');
  useAuthStore.setState({ token: 'tok' });
  const { useChannelStore } = await import('./channelStore');
  return { store: useChannelStore, api };
}

it.each([
  ['a channel the user still belongs to comes back with its rooms', 'c2', 'c2', ['c2-r']],
  ['a channel the user left is forgotten', 'c9', null, []],
])('%s', async (_label, saved, selected, rooms) => {
  const { store } = await restoredStore({ state: { selectedChannelId: saved }, version: 0 });
  expect(store.getState().selectedChannelId).toBe(saved);
  await store.getState().fetchChannels();
  expect(store.getState().selectedChannelId).toBe(selected);
  expect(store.getState().rooms.map((r) => r.id)).toEqual(rooms);
});

it('keeps only the choice', async () => {
  const { store } = await restoredStore({ state: {}, version: 0 });
  await store.getState().fetchChannels();
  await store.getState().selectChannel('c1');
  expect(JSON.parse(localStorage.getItem('zefra-selected-channel')!)).toEqual({ state: { selectedChannelId: 'c1' }, version: 0 });
});
