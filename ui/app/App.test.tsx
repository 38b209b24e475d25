import { act } from 'react';
import { afterEach, expect, it, vi } from 'vitest';
import { useAuthStore } from '../core/stores/authStore';
import { useChannelStore } from '../community/channels/channelStore';
import { mountAsync } from '../core/testing/mount';

vi.mock('../core/realtime/connect', () => ({ connectRealtime: vi.fn(), emitProfileUpdated: vi.fn() }));
const { connectRealtime } = await import('../core/realtime/connect');
const { App } = await import('./App');

afterEach(() => vi.restoreAllMocks());

it('keeps the signed-in screens mounted when the token changes; only the connection follows it', async () => {
  const fetchChannels = vi.spyOn(useChannelStore.getState(), 'fetchChannels').mockResolvedValue();
  useAuthStore.setState({ token: 't1', user: { id: 'u1', username: 'ana', avatarUrl: null } as never });
  const view = await mountAsync(<App />);
  const main = view.q('.app');
  expect(main).not.toBeNull();
  expect(fetchChannels).toHaveBeenCalledTimes(1);

  await act(async () => useAuthStore.setState({ token: 't2' }));
  expect(view.q('.app')).toBe(main);
  expect(fetchChannels).toHaveBeenCalledTimes(1);
  expect(vi.mocked(connectRealtime).mock.calls.map((c) => c[0])).toEqual(['t1', 't2']);
  view.unmount();
});

it('an incoming whisper shows over a full-screen page too, not only over the hidden main view', async () => {
  vi.spyOn(useChannelStore.getState(), 'fetchChannels').mockResolvedValue();
  const { usePageStore } = await import('../core/stores/pageStore');
  const { useVoiceStore } = await import('../voice/voiceStore');
  useAuthStore.setState({ token: 't1', user: { id: 'u1', username: 'ana', avatarUrl: null } as never });
  const { host, unmount } = await mountAsync(<App />);
  await act(async () => usePageStore.getState().setPage('settings'));
  await act(async () => useVoiceStore.getState().setWhisperNotification({ fromUserId: 'u2', fromUsername: 'bob', fromRoomId: 'r2' }));
  const shown = [...host.querySelectorAll('[data-whisper-card]')].filter((card) => !card.closest('.app'));
  expect(shown).toHaveLength(1);
  expect(shown[0].textContent).toContain('bob desde otra sala');
  await act(async () => useVoiceStore.getState().setWhisperNotification(null));
  await act(async () => usePageStore.getState().setPage('main'));
  unmount();
});

it('an update in progress replaces the whole application until it fails', async () => {
  const { useUpdateStore } = await import('../core/update/updateStore');
  vi.spyOn(useChannelStore.getState(), 'fetchChannels').mockResolvedValue();
  useAuthStore.setState({ token: 't1', user: { id: 'u1', username: 'ana', avatarUrl: null } as never });
  const view = await mountAsync(<App />);
  expect(view.q('.app')).not.toBeNull();
  for (const status of ['available', 'downloading', 'done'] as const) {
    await act(async () => useUpdateStore.setState({ status, version: '0.49.0' }));
    expect(view.q('[data-update-screen]')).not.toBeNull();
    expect(view.host.children).toHaveLength(1);
    expect(view.q('.app')).toBeNull();
  }
  await act(async () => useUpdateStore.setState({ status: 'idle' }));
  expect(view.q('[data-update-screen]')).toBeNull();
  expect(view.q('.app')).not.toBeNull();

  await act(async () => useAuthStore.setState({ token: null, user: null }));
  await act(async () => useUpdateStore.setState({ status: 'available' }));
  expect(view.q('[data-update-screen]')).not.toBeNull();
  expect(view.q('.signin')).toBeNull();
  await act(async () => useUpdateStore.setState({ status: 'idle', version: null }));
  expect(view.q('.signin')).not.toBeNull();
  view.unmount();
});
