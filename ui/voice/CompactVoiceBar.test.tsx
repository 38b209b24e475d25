import { act } from 'react';
import { expect, it } from 'vitest';
import type { Socket } from 'socket.io-client';
import { CompactVoiceBar } from './CompactVoiceBar';
import { initialVoiceState, useVoiceStore } from './voiceStore';
import { useChannelStore } from '../community/channels/channelStore';
import { setSocket } from '../core/realtime/socket';
import { mountAsync } from '../core/testing/mount';

it('shows the room with mute, deafen and leave while in a room, and nothing otherwise', async () => {
  const emitted: unknown[][] = [];
  setSocket({ emit: (...a: unknown[]) => emitted.push(a) } as unknown as Socket);
  useChannelStore.setState({ rooms: [{ id: 'r1', channel_id: 'c1', name: 'Carrack' } as never] });
  useVoiceStore.setState({ ...initialVoiceState, currentRoomId: 'r1' });
  const { host, unmount } = await mountAsync(<CompactVoiceBar />);
  const button = (title: string) => host.querySelector<HTMLButtonElement>(`button[title="${title}"]`)!;
  expect(host.textContent).toContain('Carrack');
  await act(async () => button('Silenciar micrófono').click());
  await act(async () => button('Ensordecerse (no escuchar nada)').click());
  expect(useVoiceStore.getState()).toMatchObject({ hardMuted: true, deafened: true });
  await act(async () => button('Desconectarse de la sala').click());
  expect(emitted[0][0]).toBe('room:leave');
  expect(host.querySelector('[data-compact-voice-bar]')).toBeNull();
  unmount();
  setSocket(null);
});
