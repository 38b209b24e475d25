import { act } from 'react';
import { expect, it } from 'vitest';
import type { Socket } from 'socket.io-client';
import { setSocket } from '../../core/realtime/socket';
import { mountAsync } from '../../core/testing/mount';
import { useBindingStore } from '../bindings/bindingStore';
import { defaultBindings } from '../bindings/binding';
import { initialVoiceState, useVoiceStore } from '../voiceStore';
import { FleetWhisperButton, RoomWhisperButton } from './WhisperButtons';

const pointer = (el: Element, type: string) =>
  act(async () => void el.dispatchEvent(new PointerEvent(type, { bubbles: true, button: 0, pointerType: 'mouse' } as PointerEventInit)));

it('a room button whispers while held, stops on release or on leaving, never selects the row, and names its keybinds', async () => {
  const sent: unknown[][] = [];
  setSocket({ emit: (...a: unknown[]) => void sent.push(a.slice(0, 2)) } as unknown as Socket);
  useVoiceStore.setState({ ...initialVoiceState, currentRoomId: 'r1' });
  useBindingStore.setState({
    bindings: {
      ...defaultBindings(),
      whisperAll: [{ type: 'key', code: 'KeyG' }],
      whisperKeybinds: [{ id: 'a', binding: [{ type: 'key', code: 'KeyF' }] }, { id: 'b', binding: [{ type: 'mouse', button: 4 }] }, { id: 'c', binding: [] }],
      whisperRooms: { a: ['r2'], b: ['r2', 'r3'], c: ['r2'] },
    },
  });
  let rowClicks = 0;
  const { host, unmount } = await mountAsync(
    <div onClick={() => rowClicks++} onPointerDown={() => rowClicks++}>
      <RoomWhisperButton roomId="r2" />
      <FleetWhisperButton otherRooms={['r2', 'r3']} />
    </div>,
  );
  const [room, fleet] = [...host.querySelectorAll('button')];
  expect(room.textContent).toBe('Whisper · F / Mouse 5 (adelante)');
  expect(room.title).toBe('Mantené para hablar solo a esta sala');
  expect(fleet.textContent).toBe('Whisper a flota · G');

  await pointer(room, 'pointerdown');
  expect(room.textContent).toBe('Whisper…');
  // React sees a leave as a pointer-out towards something outside.
  await act(async () => void room.dispatchEvent(new PointerEvent('pointerout', { bubbles: true, relatedTarget: document.body } as PointerEventInit)));
  expect(useVoiceStore.getState().whisperTarget).toBeNull();
  await act(async () => room.click());
  expect(rowClicks).toBe(0);

  await pointer(fleet, 'pointerdown');
  expect(fleet.textContent).toBe('Whisper a flota…');
  expect(room.className).toContain('off');
  await pointer(fleet, 'pointerup');
  expect(sent).toEqual([
    ['whisper:request', { fromRoomId: 'r1', toRoomId: 'r2' }],
    ['whisper:stop', { fromRoomId: 'r1', toRoomId: 'r2' }],
    ['whisper:request', { fromRoomId: 'r1', toRoomId: 'r2' }],
    ['whisper:request', { fromRoomId: 'r1', toRoomId: 'r3' }],
    ['whisper:stop', { fromRoomId: 'r1', toRoomId: 'r2' }],
    ['whisper:stop', { fromRoomId: 'r1', toRoomId: 'r3' }],
  ]);
  unmount();
  setSocket(null);
});
