import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { afterEach, expect, it, vi } from 'vitest';
import { useAuthStore } from '../core/stores/authStore';
import { useChannelStore } from '../community/channels/channelStore';

vi.mock('../core/realtime/connect', () => ({ connectRealtime: vi.fn(), emitProfileUpdated: vi.fn() }));
const { connectRealtime } = await import('../core/realtime/connect');
const { App } = await import('./App');

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

afterEach(() => vi.restoreAllMocks());

it('keeps the signed-in screens mounted when the token changes; only the connection follows it', async () => {
  const fetchChannels = vi.spyOn(useChannelStore.getState(), 'fetchChannels').mockResolvedValue();
  useAuthStore.setState({ token: 't1', user: { id: 'u1', username: 'ana', avatarUrl: null } as never });
  const host = document.createElement('div');
  document.body.appendChild(host);
  const root = createRoot(host);
  await act(async () => root.render(<App />));
  const main = host.querySelector('.app');
  expect(main).not.toBeNull();
  expect(fetchChannels).toHaveBeenCalledTimes(1);

  await act(async () => useAuthStore.setState({ token: 't2' }));
  expect(host.querySelector('.app')).toBe(main);
  expect(fetchChannels).toHaveBeenCalledTimes(1);
  expect(vi.mocked(connectRealtime).mock.calls.map((c) => c[0])).toEqual(['t1', 't2']);
  await act(async () => root.unmount());
});
