// Test helpers of the boards: a channel with rooms, its owner signed in, and pointer gestures.
import { act } from 'react';
import type { Room } from '../../core/api/types';
import { useAuthStore } from '../../core/stores/authStore';
import { useChannelStore } from '../../community/channels/channelStore';

export const room = (id: string, name: string, parent: string | null = null, over: Partial<Room> = {}): Room => ({
  id,
  channel_id: 'c1',
  name,
  parent_id: parent,
  is_command: false,
  tactical_ship_id: null,
  tactical_view_mode: null,
  ...over,
});

/** Channel c1 with the given rooms; the signed-in user "me" owns it unless told otherwise. */
export function channelWith(rooms: Room[], { owner = true } = {}) {
  useAuthStore.setState({ token: 'tok', user: { id: 'me', username: 'yo', avatarUrl: null } });
  useChannelStore.setState({
    channels: [{ id: 'c1', name: 'Ala', image_url: null, invite_code: 'x', owner_id: owner ? 'me' : 'someone', my_role: owner ? 'owner' : 'member', is_owner: owner }],
    selectedChannelId: 'c1',
    rooms,
    channelsStatus: {},
  });
}

const pointer = (target: EventTarget, type: string, x: number, y: number, button = 0) =>
  target.dispatchEvent(new PointerEvent(type, { bubbles: true, cancelable: true, button, clientX: x, clientY: y, pointerType: 'mouse' } as PointerEventInit));

/** Press on `el`, move to and release at (dx, dy) from the press (the boards follow the window). */
export async function dragBy(el: Element, dx: number, dy: number) {
  await act(async () => void pointer(el, 'pointerdown', 100, 100));
  await act(async () => void pointer(window, 'pointermove', 100 + dx, 100 + dy));
  await act(async () => void pointer(window, 'pointerup', 100 + dx, 100 + dy));
}

export const click = (el: Element) => act(async () => void (el as HTMLElement).click());
