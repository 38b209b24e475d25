import { act } from 'react';
import { afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { useLayoutStore } from '../../core/layout/layoutStore';
import { modulesToCloseOnSwitch, useRegistries } from '../../core/layout/registry';
import { useChannelStore } from '../channels/channelStore';
import type { Room } from '../../core/api/types';
import { mount, type Mounted } from '../../core/testing/mount';
import { ChatPicker, useChatPicker } from './ChatPicker';
import { RoomChatButton } from './RoomChatButton';
import { registerChat } from './register';

const room = (id: string, name: string, parent: string | null = null): Room => ({ id, channel_id: 'c1', name, parent_id: parent, is_command: false, tactical_ship_id: null, tactical_view_mode: null });
const openIds = () => useLayoutStore.getState().modules.map((m) => m.id).sort();
const dock = () => useRegistries.getState().dock['channel-chat'].build();

let view: Mounted;
let host: HTMLDivElement;

beforeAll(() => registerChat());
beforeEach(async () => {
  useLayoutStore.setState({ modules: [] });
  useChannelStore.setState({
    channels: [{ id: 'c1', name: 'Escuadra', image_url: null, invite_code: 'x', owner_id: 'o', my_role: 'member', is_owner: false }],
    selectedChannelId: 'c1',
    rooms: [room('r1', 'Alfa'), room('r2', 'Puesto', 'r1'), room('r3', 'Bravo')],
  });
  view = mount();
  host = view.host;
});
afterEach(() => {
  view.unmount();
  useChatPicker.setState({ at: null });
});

describe('module types and the dock entry', () => {
  it('chats have their sizes and close when the channel changes', () => {
    const { modules } = useRegistries.getState();
    expect([modules['channel-chat'].defaultSize, modules['room-chat'].defaultSize]).toEqual([{ width: 460, height: 580 }, { width: 400, height: 520 }]);
    const open = [{ id: 'channel-chat:c1', type: 'channel-chat', channelId: 'c1' }, { id: 'room-chat:r1', type: 'room-chat', channelId: 'c1' }];
    expect(modulesToCloseOnSwitch(open as never, 'c2')).toEqual(['channel-chat:c1', 'room-chat:r1']);
  });

  it('"Chats" toggles the channel chat, is active while a chat of the channel is open, and is off without a channel', () => {
    expect(dock()).toMatchObject({ enabled: true, active: 'inactive', tooltip: 'Chats\nClick: chat general · Click derecho: picker por sala' });
    dock().onClick();
    expect(useLayoutStore.getState().modules.map((m) => [m.id, m.type, m.channelId])).toEqual([['channel-chat:c1', 'channel-chat', 'c1']]);
    expect(dock().active).toBe('group');
    dock().onClick();
    expect(openIds()).toEqual([]);
    useChannelStore.setState({ selectedChannelId: null });
    expect(dock()).toMatchObject({ enabled: false, active: 'inactive' });
  });
});

describe('the chat picker', () => {
  const items = () => [...host.querySelectorAll('[role="menuitem"]')];
  const item = (label: string) => items().find((b) => b.textContent!.startsWith(label))!;

  it('lists the channel chat and the root rooms, opens, focuses and closes them, and goes on Escape', async () => {
    useLayoutStore.getState().openModule({ id: 'room-chat:r3', type: 'room-chat', title: 'Bravo', channelId: 'c1', roomId: 'r3' });
    await view.renderAsync(<ChatPicker />);
    expect(host.textContent).toBe('');
    await act(async () => dock().onAltClick!({ x: 10, y: 700 }));
    expect(host.querySelector('.chat-picker-title')!.textContent).toBe('Chats · Escuadra');
    expect(items().map((b) => b.textContent)).toEqual(['Chat general', 'Alfa', 'Bravoabierto']);
    await act(async () => void (item('Alfa') as HTMLElement).click());
    expect(openIds()).toEqual(['room-chat:r1', 'room-chat:r3']);
    expect(useLayoutStore.getState().modules.find((m) => m.id === 'room-chat:r1')).toMatchObject({ title: 'Alfa', roomId: 'r1', channelId: 'c1' });
    expect(host.textContent).toBe('');
    await act(async () => dock().onAltClick!({ x: 10, y: 700 }));
    await act(async () => void item('Bravo').dispatchEvent(new MouseEvent('contextmenu', { bubbles: true })));
    expect(openIds()).toEqual(['room-chat:r1']);
    await act(async () => void document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' })));
    expect(host.textContent).toBe('');
  });
});

describe('the room list toggle', () => {
  it('opens and closes the room chat with matching titles', async () => {
    await view.renderAsync(<RoomChatButton channelId="c1" roomId="r1" roomName="Alfa" />);
    const button = () => host.querySelector('button')!;
    expect(button().title).toBe('Abrir chat de la sala');
    await act(async () => void button().click());
    expect(openIds()).toEqual(['room-chat:r1']);
    expect(button().title).toBe('Cerrar chat de la sala');
    await act(async () => void button().click());
    expect(openIds()).toEqual([]);
    expect(button().title).toBe('Abrir chat de la sala');
  });
});
