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

it('an incoming whisper shows over a full-screen page too, not only over the hidden main view', async () => {
  vi.spyOn(useChannelStore.getState(), 'fetchChannels').mockResolvedValue();
  const { usePageStore } = await import('../core/stores/pageStore');
  const { useVoiceStore } = await import('../voice/voiceStore');
  useAuthStore.setState({ token: 't1', user: { id: 'u1', username: 'ana', avatarUrl: null } as never });
  const host = document.createElement('div');
  document.body.appendChild(host);
  const root = createRoot(host);
  await act(async () => root.render(<App />));
  await act(async () => usePageStore.getState().setPage('settings'));
  await act(async () => useVoiceStore.getState().setWhisperNotification({ fromUserId: 'u2', fromUsername: 'bob', fromRoomId: 'r2' }));
  const shown = [...host.querySelectorAll('[data-whisper-card]')].filter((card) => !card.closest('.app'));
  expect(shown).toHaveLength(1);
  expect(shown[0].textContent).toContain('bob desde otra sala');
  await act(async () => useVoiceStore.getState().setWhisperNotification(null));
  await act(async () => usePageStore.getState().setPage('main'));
  await act(async () => root.unmount());
});
