import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { useLayoutStore } from '../../core/layout/layoutStore';
import { usePictureCache } from '../../core/people/pictureCache';
import { fakeSocket } from '../../core/realtime/fakeSocket';
import { setSocket } from '../../core/realtime/socket';
import { mountAsync, type Mounted } from '../../core/testing/mount';
import { useChannelStore } from '../../community/channels/channelStore';
import { defaultBindings } from '../bindings/binding';
import { useBindingStore } from '../bindings/bindingStore';
import { initialVoiceState, useVoiceStore } from '../voiceStore';
import { useIncomingWhisperStore } from '../whisper/incoming';
import { Squadron } from './SquadronBoard';
import { channelWith, click, dragBy, room } from './testing';

const ROOMS = [room('r1', 'Alfa'), room('r1a', 'Piloto', 'r1'), room('r2', 'Bravo', null, { is_command: true }), room('r3', 'Charlie')];

let view: Mounted;
let sock: ReturnType<typeof fakeSocket<Record<string, unknown>>>;
const card = (id: string) => view.q(`[data-room-card="${id}"]`)!;
const whisperButton = (id: string) => card(id).querySelector<HTMLButtonElement>('[data-whisper-room]');
const sent = () => sock.emitted.map((e) => [e.event, e.payload]);
const press = (el: Element, type: string, pointerType = 'mouse') =>
  act(async () => void el.dispatchEvent(new PointerEvent(type, { bubbles: true, button: 0, pointerType } as PointerEventInit)));

async function open(rooms = ROOMS) {
  channelWith(rooms);
  view = await mountAsync(<Squadron channelId="c1" channel={useChannelStore.getState().channels[0]} isOwner />);
}

beforeEach(() => {
  useVoiceStore.setState({ ...initialVoiceState });
  useIncomingWhisperStore.setState({ fromRoomIds: [] });
  useLayoutStore.setState({ squadronPositions: {} });
  useBindingStore.setState({ bindings: { ...defaultBindings(), whisperKeybinds: [{ id: 'k', binding: [{ type: 'key', code: 'KeyF' }] }], whisperRooms: { k: ['r3'] } } });
  sock = fakeSocket<Record<string, unknown>>();
  setSocket(sock.socket);
});
afterEach(() => setSocket(null));

describe('the cards', () => {
  it('stand in the room list\'s order in two columns, or where they were left on this computer', async () => {
    useLayoutStore.getState().setSquadronPosition('c1', 'r3', { x: 300, y: 90 });
    await open();
    const cards = view.qa('[data-room-card]');
    expect(cards.map((c) => [c.getAttribute('data-room-card'), c.style.left, c.style.top])).toEqual([
      ['r2', '20px', '20px'],
      ['r1', '440px', '20px'],
      ['r1a', '20px', '240px'],
      ['r3', '300px', '90px'],
    ]);
  });

  it('move by their handle, saved past 2 pixels', async () => {
    await open();
    const handle = card('r2').querySelector('[title="Arrastrar tarjeta"]')!;
    await dragBy(handle, 2, -1);
    expect(useLayoutStore.getState().squadronPositions).toEqual({});
    await dragBy(handle, 30, 40);
    expect(useLayoutStore.getState().squadronPositions).toEqual({ c1: { r2: { x: 50, y: 60 } } });
    expect(card('r2').style.left).toBe('50px');
  });

  it('join the room on a click on its name, never the current one', async () => {
    useVoiceStore.setState({ currentRoomId: 'r1' });
    await open();
    await click(card('r1').querySelector('.squad-name')!);
    expect(sent()).toEqual([]);
    await click(card('r3').querySelector('.squad-name')!);
    expect(sent()).toEqual([['room:leave', { roomId: 'r1' }]]);
  });

  it('without rooms there are no cards', async () => {
    await open([]);
    expect(view.host.textContent).toBe('No hay salas en este canal');
  });
});

describe('whispers', () => {
  it('other rooms carry "▶ Whisper" with their bound keys while a room is joined', async () => {
    await open();
    expect(view.qa('[data-whisper-room]')).toHaveLength(0);
    await act(async () => useVoiceStore.setState({ currentRoomId: 'r1' }));
    expect(['r2', 'r1', 'r1a', 'r3'].map((id) => whisperButton(id)?.textContent ?? null)).toEqual(['▶ Whisper', null, '▶ Whisper', '▶ Whisper [F]']);
  });

  it('holding the button whispers to the room, with "▶ Whisper…" and the highlights; touch does nothing', async () => {
    useVoiceStore.setState({ currentRoomId: 'r1' });
    await open();
    await press(whisperButton('r3')!, 'pointerdown', 'touch');
    expect(sent()).toEqual([]);
    await press(whisperButton('r3')!, 'pointerdown');
    expect(whisperButton('r3')!.textContent).toBe('▶ Whisper…');
    expect(card('r3').className).toContain('tint-amber');
    expect(card('r1').className).toContain('tint-emerald');
    expect(card('r2').className).not.toContain('tint-');
    await press(whisperButton('r3')!, 'pointerup');
    expect(sent()).toEqual([
      ['whisper:request', { fromRoomId: 'r1', toRoomId: 'r3' }],
      ['whisper:stop', { fromRoomId: 'r1', toRoomId: 'r3' }],
    ]);
    expect(whisperButton('r3')!.textContent).toBe('▶ Whisper [F]');
    expect(card('r3').className).not.toContain('tint-');
  });

  it('rooms whispering into the current one are highlighted, and the current one while it only receives', async () => {
    useVoiceStore.setState({ currentRoomId: 'r1' });
    await open();
    await act(async () => useIncomingWhisperStore.setState({ fromRoomIds: ['r3'] }));
    expect(['r2', 'r1', 'r3'].map((id) => card(id).className.match(/tint-\w+/)?.[0] ?? null)).toEqual([null, 'tint-amber', 'tint-emerald']);
    await act(async () => useVoiceStore.setState({ whisperAllActive: true, whisperAllRoomIds: ['r2', 'r1a', 'r3'] }));
    expect(['r2', 'r1', 'r1a', 'r3'].map((id) => card(id).className.match(/tint-\w+/)?.[0] ?? null)).toEqual(['tint-amber', 'tint-emerald', 'tint-amber', 'tint-emerald']);
  });
});

describe('members', () => {
  it('the own room lists the user and the occupants; others the reported members with cached pictures', async () => {
    useVoiceStore.setState({ currentRoomId: 'r1', localSpeaking: true, occupants: { u2: { userId: 'u2', username: 'bob', avatarUrl: null, speaking: true } } });
    usePictureCache.setState({ pictures: { eva: 'https://pics.example/eva.png' } });
    await open();
    await act(async () => useChannelStore.setState({ channelsStatus: { r3: { channelId: 'c1', members: [{ username: 'eva', avatarUrl: null }] } } }));
    const chips = (id: string) => [...card(id).querySelectorAll('[data-chip]')].map((c) => `${c.getAttribute('data-chip')}${c.className.includes('speaking') ? '*' : ''}`);
    expect([chips('r1'), chips('r3'), chips('r2')]).toEqual([['yo*', 'bob*'], ['eva'], []]);
    expect(card('r3').querySelector('img')!.getAttribute('src')).toBe('https://pics.example/eva.png');
  });

  it('right click on an occupant offers the volume; the own chip and other rooms\' members do not', async () => {
    useVoiceStore.setState({ currentRoomId: 'r1', occupants: { u2: { userId: 'u2', username: 'bob', avatarUrl: null, speaking: false } } });
    await open();
    await act(async () => useChannelStore.setState({ channelsStatus: { r3: { channelId: 'c1', members: [{ username: 'eva', avatarUrl: null }] } } }));
    const menu = () => view.q('.volume-popover');
    for (const name of ['yo', 'eva']) {
      await act(async () => void view.q(`[data-chip="${name}"]`)!.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true })));
      expect(menu()).toBeNull();
    }
    await act(async () => void view.q('[data-chip="bob"]')!.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 40, clientY: 50 })));
    expect(menu()!.getAttribute('data-user')).toBe('u2');
    expect(menu()!.textContent).toContain('Volumen — se guarda permanentemente');
    expect(menu()!.textContent).not.toContain('Nota privada');
    await act(async () => void document.body.dispatchEvent(new MouseEvent('mousedown', { bubbles: true })));
    expect(menu()).toBeNull();
  });
});
