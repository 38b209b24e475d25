import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeSocket } from '../../core/realtime/fakeSocket';
import { setSocket } from '../../core/realtime/socket';
import { mountAsync, type Mounted } from '../../core/testing/mount';
import { ConfirmDialog } from '../../core/ui/confirm';
import { useChannelStore } from '../../community/channels/channelStore';
import { useFleetStore } from '../../community/fleet/fleetStore';
import { refusal, ship, stubFetch, type Call } from '../../community/fleet/testing';
import type { ShipRecord } from '../../community/fleet/ship';
import { initialVoiceState, useVoiceStore } from '../voiceStore';
import { TacticalFleet, TacticalFleetModule } from './TacticalFleetBoard';
import { channelWith, click, dragBy, room } from './testing';

const ROOMS = [room('r1', 'Alfa'), room('r1a', 'Piloto', 'r1'), room('r1b', 'Artillero', 'r1'), room('r2', 'Bravo')];
const SHIPS = [
  ship('a', { room_id: 'r1', pos_x: 100, pos_y: 100 }),
  ship('b', { ship_id: 'paladin', room_id: 'r1', pos_x: 700, pos_y: 50 }),
  ship('c', { ship_id: 'valkyrie', view_mode: 'side', room_id: 'r2', pos_x: 100, pos_y: 500 }),
  ship('d', { ship_id: 'carrack', pos_x: 600, pos_y: 500 }),
];

let view: Mounted;
let calls: Call[];
let list: ShipRecord[] | Response;
let sock: ReturnType<typeof fakeSocket<Record<string, unknown>>>;

const card = (id: string) => view.q(`[data-ship-id="${id}"]`)!;
const button = (text: string) => view.qa('button').find((b) => b.textContent === text)!;
const writes = () => calls.filter((c) => c.method !== 'GET').map((c) => [c.method, c.path, c.body]);

async function open({ owner = true } = {}) {
  channelWith(ROOMS, { owner });
  view = await mountAsync(
    <>
      <TacticalFleet channelId="c1" channel={useChannelStore.getState().channels[0]} isOwner={owner} />
      <ConfirmDialog />
    </>,
  );
}

beforeEach(() => {
  useFleetStore.getState().reset();
  useVoiceStore.setState({ ...initialVoiceState });
  list = SHIPS;
  calls = stubFetch((c) => {
    if (c.method === 'GET') return list;
    if (c.method === 'PATCH') {
      const b = c.body as { posX?: number; posY?: number; viewMode?: string; roomId?: string | null };
      const old = SHIPS.find((s) => c.path.endsWith(`/${s.id}`))!;
      return { ...old, pos_x: b.posX ?? old.pos_x, pos_y: b.posY ?? old.pos_y, view_mode: b.viewMode ?? old.view_mode, room_id: b.roomId === undefined ? old.room_id : b.roomId };
    }
    if (c.method === 'POST') return ship('new', { ship_id: (c.body as { shipId: string }).shipId });
    return undefined;
  });
  sock = fakeSocket<Record<string, unknown>>();
  setSocket(sock.socket);
});
afterEach(() => {
  setSocket(null);
  vi.unstubAllGlobals();
});

describe('the board', () => {
  it('draws squadrons with their frame and hides their room chips; single ships keep theirs', async () => {
    useVoiceStore.setState({ currentRoomId: 'r2' });
    await open();
    expect(view.q('[data-fleet-count]')!.textContent).toBe('4 naves · 1 escuadrón');
    const frame = view.q('[data-squadron="r1"]')!;
    expect(frame.textContent).toBe('Escuadrón · 2 naves Sala: Alfa');
    expect([frame.style.left, frame.style.top, frame.style.width, frame.style.height]).toEqual(['84px', '20px', '812px', '236px']);
    expect(['a', 'b', 'c', 'd'].map((id) => card(id).querySelector('[data-room-chip]')?.textContent ?? null)).toEqual([null, null, 'Sala: Bravo', 'Sin sala']);
    expect(card('c').querySelector('[data-room-chip]')!.className).toContain('current');
    expect(view.qa('[data-squadron]')).toHaveLength(1);
  });

  it('places the bound room\'s child rooms on the ellipse and joins one on click, never the current one', async () => {
    useVoiceStore.setState({ currentRoomId: 'r2' });
    await open();
    const slots = [...card('a').querySelectorAll<HTMLElement>('[data-slot]')];
    expect(slots.map((s) => [s.textContent, s.style.left, s.style.top])).toEqual([
      ['Piloto', '240px', '-108px'],
      ['Artillero', '240px', '228px'],
    ]);
    await click(slots[0]);
    expect(sock.emitted.map((e) => [e.event, e.payload])).toEqual([['room:leave', { roomId: 'r2' }]]);
    act(() => sock.emitted[0].ack!());
    expect(sock.emitted.map((e) => [e.event, e.payload])[1]).toEqual(['room:join', { roomId: 'r1a' }]);

    act(() => useVoiceStore.setState({ currentRoomId: 'r1a' }));
    sock.emitted.length = 0;
    await click(card('a').querySelector('[data-slot="r1a"]')!);
    expect(sock.emitted).toEqual([]);
    expect(card('a').querySelector('[data-slot="r1a"]')!.className).toContain('current');
  });

  it('shows pictures by view, falling back to the top view, and "Sin imagen" for a model outside the catalogue', async () => {
    await open();
    const picture = (id: string) => card(id).querySelector('[data-ship-picture]')!.getAttribute('data-ship-picture');
    expect(['a', 'b', 'c', 'd'].map(picture)).toEqual(['/ships/polaris-top.png', '/ships/paladin-top.png', '/ships/valkyrie-top.png', 'none']);
    expect(card('d').textContent).toContain('carrack');
    expect(card('d').textContent).toContain('Sin imagen');
    expect(card('d').querySelector('img')).toBeNull();
    expect(card('d').style.width).toBe('200px');
    expect(card('b').style.width).toBe('180px');
  });

  it('marks every room whispered to with a "Whisper" badge', async () => {
    await open();
    expect(view.qa('.whisper-badge')).toHaveLength(0);
    await act(async () => useVoiceStore.setState({ currentRoomId: 'r2', whisperTarget: 'r1b' }));
    // Both ships of the squadron carry the room's slots.
    expect(view.qa('.whisper-badge').map((b) => b.parentElement!.getAttribute('data-slot'))).toEqual(['r1b', 'r1b']);
    await act(async () => useVoiceStore.setState({ whisperTarget: null, whisperAllActive: true, whisperAllRoomIds: ['r1', 'r1a'] }));
    expect(view.qa('.whisper-badge').map((b) => b.closest('[data-slot]')?.getAttribute('data-slot') ?? b.closest('[data-ship-id]')!.getAttribute('data-ship-id'))).toEqual(['a', 'r1a', 'b', 'r1a']);
  });

  it('a failed load shows the message in red with the hint', async () => {
    list = refusal('relation "fleet_ships" does not exist', 500);
    await open();
    expect(view.q('[role="alert"]')!.textContent).toBe('relation "fleet_ships" does not exist ¿Migración 013 aplicada en la DB?');
  });
});

describe('an empty fleet', () => {
  it('tells the owner how to add ships and switches to edit mode', async () => {
    list = [];
    await open();
    expect(view.host.textContent).toContain('Sin naves en la flota todavía.');
    expect(view.q('[data-fleet-count]')!.textContent).toBe('0 naves');
    await click(button('Cambiar a modo Edit para agregar naves'));
    expect(button('Añadir a la flota')).toBeTruthy();
    expect(button('Cambiar a modo Edit para agregar naves')).toBeUndefined();
  });

  it('others get neither the link nor the edit mode', async () => {
    list = [];
    await open({ owner: false });
    expect(view.host.textContent).toContain('Sin naves en la flota todavía.');
    expect(button('Cambiar a modo Edit para agregar naves')).toBeUndefined();
    expect(button('Edit')).toBeUndefined();
    expect(button('Operación').className).toBe('on');
  });
});

describe('edit mode', () => {
  it('moves a card only past 2 pixels, and nothing moves in play mode', async () => {
    await open();
    await dragBy(card('a'), 40, 40);
    expect(writes()).toEqual([]);
    await click(button('Edit'));
    await dragBy(card('a'), 2, -2);
    await dragBy(card('a'), 0, 0);
    expect(writes()).toEqual([]);
    await dragBy(card('a'), 3, 0);
    await dragBy(card('b'), -1, 25);
    expect(writes()).toEqual([
      ['PATCH', '/api/fleet/c1/a', { posX: 103, posY: 100 }],
      ['PATCH', '/api/fleet/c1/b', { posX: 699, posY: 75 }],
    ]);
    expect(card('b').style.top).toBe('75px');
  });

  it('a refused move puts the card back and shows why', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    await open();
    await click(button('Edit'));
    calls = stubFetch(() => refusal('solo el dueño'));
    await dragBy(card('a'), 50, 0);
    expect(card('a').style.left).toBe('100px');
    expect(view.q('[role="alert"]')!.textContent).toContain('solo el dueño');
  });

  it('adds the chosen model in its default view somewhere 60 to 260 pixels in', async () => {
    await open();
    await click(button('Edit'));
    const select = view.q<HTMLSelectElement>('.board-add select')!;
    expect(select.value).toBe('polaris');
    expect(select.options[8].textContent).toBe('Anvil · Paladin');
    await act(async () => {
      select.value = 'valkyrie';
      select.dispatchEvent(new Event('change', { bubbles: true }));
    });
    await click(button('Añadir a la flota'));
    const [post] = calls.filter((c) => c.method === 'POST');
    const body = post.body as { shipId: string; viewMode: string; posX: number; posY: number };
    expect([body.shipId, body.viewMode]).toEqual(['valkyrie', 'top']);
    for (const v of [body.posX, body.posY]) expect(v >= 60 && v <= 260).toBe(true);
    expect(view.q('[data-ship-panel="new"]')).toBeTruthy();
  });

  it('the selected ship\'s panel sets its view and room and removes it after asking', async () => {
    await open();
    await click(button('Edit'));
    await dragBy(card('c'), 0, 0);
    expect(card('c').className).toContain('selected');
    const panel = () => view.q('[data-ship-panel="c"]')!;
    expect(panel().textContent).toContain('Nave seleccionada');
    expect(panel().textContent).toContain('ValkyrieFabricanteAnvil');
    // A model without a side picture offers only its top view.
    expect([...panel().querySelectorAll('.board-seg button')].map((b) => b.textContent)).toEqual(['Top']);
    const rooms = panel().querySelector('select')!;
    expect([...rooms.options].map((o) => o.textContent)).toEqual(['— Sin sala asignada —', 'Alfa', 'Bravo']);
    await act(async () => {
      rooms.value = '';
      rooms.dispatchEvent(new Event('change', { bubbles: true }));
    });
    await dragBy(card('a'), 0, 0);
    await click(view.q('[data-ship-panel="a"] .board-seg button:last-child')!);
    expect(writes()).toEqual([
      ['PATCH', '/api/fleet/c1/c', { roomId: null }],
      ['PATCH', '/api/fleet/c1/a', { viewMode: 'side' }],
    ]);

    await click(button('Quitar de la flota'));
    expect(view.q('.confirm')!.textContent).toContain('¿Quitar nave de la flota?');
    await click(view.q('.confirm button.danger')!);
    expect(writes()[2]).toEqual(['DELETE', '/api/fleet/c1/a', undefined]);
    expect(card('a')).toBeNull();
    expect(view.q('[data-ship-panel]')).toBeNull();
  });

  it('a click on the empty board or on "✕" clears the selection; cancelling keeps the ship', async () => {
    await open();
    await click(button('Edit'));
    await dragBy(card('a'), 0, 0);
    await dragBy(view.q('.fleet-board')!, 0, 0);
    expect(view.q('[data-ship-panel]')).toBeNull();
    await dragBy(card('a'), 0, 0);
    await click(view.q('[data-ship-panel] button[title="Cerrar"]')!);
    expect(view.q('[data-ship-panel]')).toBeNull();
    await dragBy(card('a'), 0, 0);
    await click(button('Quitar de la flota'));
    await click(button('Cancelar'));
    expect(writes()).toEqual([]);
    expect(card('a')).toBeTruthy();
  });
});

describe('the window', () => {
  const module = (channelId?: string) => ({ id: 'tactical-fleet:c1', type: 'tactical-fleet', title: 'Tactical Fleet', channelId, x: 0, y: 0, width: 1000, height: 640, zIndex: 1, pinned: false });

  it('loads its channel\'s fleet again on every reconnection while open', async () => {
    channelWith(ROOMS);
    view = await mountAsync(<TacticalFleetModule module={module('c1')} zoom={1} />);
    expect(view.qa('[data-ship-id]')).toHaveLength(4);
    list = [...SHIPS, ship('e', { pos_x: 900 })];
    await act(async () => sock.fire('connect'));
    expect(view.qa('[data-ship-id]')).toHaveLength(5);
    view.unmount();
    await act(async () => sock.fire('connect'));
    expect(calls.filter((c) => c.method === 'GET')).toHaveLength(2);
  });

  it('a window of a channel not selected offers to go back to it and loads nothing', async () => {
    channelWith(ROOMS);
    useChannelStore.setState({ selectedChannelId: 'c2' });
    view = await mountAsync(<TacticalFleetModule module={module('c1')} zoom={1} />);
    expect(view.host.textContent).toContain('Este tablero es del canal «Ala».');
    expect(calls).toEqual([]);
    useChannelStore.setState({ selectedChannelId: null });
    view = await mountAsync(<TacticalFleetModule module={module()} zoom={1} />);
    expect(view.host.textContent).toBe('Selecciona un canal');
  });
});
