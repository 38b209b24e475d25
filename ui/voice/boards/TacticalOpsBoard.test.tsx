import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useLayoutStore } from '../../core/layout/layoutStore';
import { fakeSocket } from '../../core/realtime/fakeSocket';
import { setSocket } from '../../core/realtime/socket';
import { mountAsync, type Mounted } from '../../core/testing/mount';
import { ConfirmDialog } from '../../core/ui/confirm';
import { useChannelStore } from '../../community/channels/channelStore';
import { refusal, stubFetch, type Call } from '../../community/fleet/testing';
import { initialVoiceState, useVoiceStore } from '../voiceStore';
import { TacticalOps } from './TacticalOpsBoard';
import { channelWith, click, dragBy, room } from './testing';

const SLOTS = [room('s1', 'Piloto', 'r1'), room('s2', 'Copiloto', 'r1'), room('s3', 'Ingeniero', 'r1'), room('s4', 'Artillero', 'r1')];
const ROOMS = [
  room('r2', 'Hangar'),
  room('r1', 'Carrack', null, { is_command: true, tactical_ship_id: 'apollo-medivac', tactical_view_mode: 'side' }),
  room('r3', 'Vacía', null, { tactical_ship_id: 'polaris', tactical_view_mode: 'top' }),
  ...SLOTS,
];

let view: Mounted;
let calls: Call[];
let answer: (c: Call) => unknown;
let sock: ReturnType<typeof fakeSocket<Record<string, unknown>>>;

const slot = (id: string) => view.q(`[data-slot-card="${id}"]`)!;
const button = (text: string) => view.qa('button').find((b) => b.textContent === text);
const picture = () => view.q('[data-ship-picture]')!;
const choose = (select: HTMLSelectElement, value: string) =>
  act(async () => {
    select.value = value;
    select.dispatchEvent(new Event('change', { bubbles: true }));
  });
const selects = () => view.qa<HTMLSelectElement>('select');

async function open({ owner = true, rooms = ROOMS } = {}) {
  channelWith(rooms, { owner });
  view = await mountAsync(
    <>
      <TacticalOps channelId="c1" channel={useChannelStore.getState().channels[0]} isOwner={owner} />
      <ConfirmDialog />
    </>,
  );
  // jsdom lays nothing out: the drawing area is 400 by 200 here.
  const area = view.q('.ops-area');
  if (area) area.getBoundingClientRect = () => ({ width: 400, height: 200, left: 0, top: 0, right: 400, bottom: 200, x: 0, y: 0, toJSON: () => ({}) });
}

beforeEach(() => {
  useVoiceStore.setState({ ...initialVoiceState });
  useLayoutStore.setState({ tacticalOpsPositions: {}, tacticalOpsEditMode: false });
  answer = (c) => {
    const id = c.path.split('/').pop()!;
    if (c.method === 'POST') return room('new', (c.body as { name: string }).name, 'r1');
    if (c.method === 'PATCH') {
      const b = c.body as Record<string, string>;
      const old = ROOMS.find((r) => r.id === id)!;
      return { ...old, ...(b.name ? { name: b.name } : {}), ...(b.tacticalShipId ? { tactical_ship_id: b.tacticalShipId, tactical_view_mode: b.tacticalViewMode } : {}) };
    }
    return undefined;
  };
  calls = stubFetch((c) => answer(c));
  sock = fakeSocket<Record<string, unknown>>();
  setSocket(sock.socket);
});
afterEach(() => {
  setSocket(null);
  vi.unstubAllGlobals();
});

describe('the drawing', () => {
  it('opens on the command room and draws a side view its model lacks as the top picture', async () => {
    await open();
    expect(selects()[0].value).toBe('r1');
    expect([...selects()[0].options].map((o) => o.textContent)).toEqual(['Carrack', 'Hangar', 'Vacía']);
    expect(picture().getAttribute('data-ship-picture')).toBe('/ships/apollo-medivac-top.png');
    expect(view.q('[data-saved-model]')!.textContent).toBe('RSI · Apollo Medivac');
    expect(view.qa('.board-seg button').map((b) => [b.textContent, b.title])).toEqual([['Top', 'Vista cenital']]);
  });

  it('places four slots on the default grid with callouts from the centre, a saved place instead of the default', async () => {
    useLayoutStore.getState().setTacticalOpsPosition('r1', 's2', { mode: 'manual', pos: { x: 0.6, y: 0.4, calloutX: 0.2, calloutY: 0.3 } });
    await open();
    expect(SLOTS.map((s) => [slot(s.id).style.left, slot(s.id).style.top])).toEqual([
      ['25%', '8%'],
      ['60%', '40%'],
      ['25%', '78%'],
      ['75%', '78%'],
    ]);
    const line = (id: string) => view.q(`[data-callout="${id}"]`)!;
    expect(['x1', 'y1', 'x2', 'y2'].map((a) => line('s1').getAttribute(a))).toEqual(['25%', '8%', '50%', '50%']);
    expect(['x2', 'y2'].map((a) => line('s2').getAttribute(a))).toEqual(['20%', '30%']);
  });

  it('a slot whispered to reads "Whisper" and its callout turns white, dashed and moving', async () => {
    useVoiceStore.setState({ currentRoomId: 's1', whisperTarget: 's3' });
    await open();
    expect(SLOTS.map((s) => slot(s.id).textContent!.includes('Whisper'))).toEqual([false, false, true, false]);
    const line = view.q('[data-callout="s3"]')!;
    expect([line.getAttribute('class'), line.getAttribute('stroke')]).toEqual(['callout whisper', '#ffffff']);
    // Otherwise in the room's colour: s1 is the fourth room of the channel, violet.
    expect(view.q('[data-callout="s1"]')!.getAttribute('stroke')).toBe('#8b5cf6');
    await act(async () => useVoiceStore.setState({ whisperTarget: null, whisperAllActive: true, whisperAllRoomIds: ['s2', 's4'] }));
    expect(SLOTS.map((s) => slot(s.id).textContent!.includes('Whisper'))).toEqual([false, true, false, true]);
  });

  it('crew dots: the own room\'s people with a ring while speaking, elsewhere the members the service reports', async () => {
    useVoiceStore.setState({ currentRoomId: 's1', localSpeaking: false, occupants: { u2: { userId: 'u2', username: 'bob', avatarUrl: null, speaking: true } } });
    await open();
    await act(async () => useChannelStore.setState({ channelsStatus: { s2: { channelId: 'c1', members: [{ username: 'eva', avatarUrl: null }] } } }));
    const dots = (id: string) => [...slot(id).querySelectorAll('.crew-dot')].map((d) => `${(d as HTMLElement).title}${d.className.includes('speaking') ? '*' : ''}`);
    expect([dots('s1'), dots('s2'), dots('s3')]).toEqual([['yo', 'bob*'], ['eva'], []]);
    expect(slot('s1').querySelector('.count')!.textContent).toBe('2');
  });

  it('a root without saved ship says so; a root without slots dims the ship and says how to add them', async () => {
    useLayoutStore.setState({ tacticalOpsEditMode: true });
    await open();
    await choose(selects()[0], 'r2');
    expect(useLayoutStore.getState().tacticalOpsEditMode).toBe(false);
    expect(view.q('.ops-overlay')!.textContent).toBe('Sin configuración cargada enHangarSelecciona una nave arriba y pulsa «Guardar config»');
    expect(picture().getAttribute('data-ship-picture')).toBe('/ships/polaris-top.png');
    await choose(selects()[0], 'r3');
    expect(view.q('.ops-overlay')!.textContent).toBe('No hay slots configuradosVacíaActiva el modo edición y usa «+ Slot» para añadir puestos de tripulación');
    expect(picture().className).toContain('dim');
  });

  it('without root rooms there is nothing to draw', async () => {
    await open({ rooms: [] });
    expect(view.host.textContent).toContain('No hay salas en este canal. Crea una sala raíz primero desde el panel lateral.');
  });
});

describe('the ship of the room', () => {
  it('"Guardar config" is enabled only for a change and saves model and view', async () => {
    await open();
    const save = () => button('Guardar config') ?? button('Guardando…')!;
    expect([save().disabled, save().title]).toEqual([true, 'Sin cambios pendientes']);
    expect(selects()[1].title).toBe('Nave asignada — pendiente hasta guardar');
    await choose(selects()[1], 'kraken');
    expect([save().disabled, save().title]).toEqual([false, 'Guardar configuración de esta sala']);
    expect(view.qa('.board-seg button').map((b) => [b.textContent, b.className])).toEqual([['Top', ''], ['Side', 'on']]);
    await click(view.qa('.board-seg button')[0]);
    expect(picture().getAttribute('data-ship-picture')).toBe('/ships/kraken-top.png');

    let release!: () => void;
    const saved = answer;
    answer = (c) => new Promise((r) => (release = () => r(saved(c))));
    await click(save());
    expect(save().textContent).toBe('Guardando…');
    await act(async () => release());
    expect(calls.map((c) => [c.method, c.path, c.body])).toEqual([['PATCH', '/api/channels/c1/rooms/r1', { tacticalShipId: 'kraken', tacticalViewMode: 'top' }]]);
    expect(useChannelStore.getState().rooms.find((r) => r.id === 'r1')).toMatchObject({ tactical_ship_id: 'kraken', tactical_view_mode: 'top' });
    expect([save().textContent, save().disabled]).toEqual(['Guardar config', true]);
    expect(view.q('[data-saved-model]')!.textContent).toBe('Drake · Kraken');
  });

  it('a failed save says so and keeps the choice', async () => {
    answer = () => refusal('no');
    await open();
    await choose(selects()[1], 'paladin');
    await click(button('Guardar config')!);
    expect(view.q('.board-error')!.textContent).toBe('No se pudo guardar la configuración');
    expect(selects()[1].value).toBe('paladin');
    expect(button('Guardar config')!.disabled).toBe(false);
  });

  it('picking a model without the chosen view takes its first view', async () => {
    await open();
    await choose(selects()[1], 'idris-m');
    expect(picture().getAttribute('data-ship-picture')).toBe('/ships/idris-m-side.png');
    await choose(selects()[1], 'valkyrie');
    expect(picture().getAttribute('data-ship-picture')).toBe('/ships/valkyrie-top.png');
    expect(view.qa('.board-seg button').map((b) => b.textContent)).toEqual(['Top']);
  });
});

describe('slots', () => {
  it('in play a click joins the slot\'s room; others get no editing controls', async () => {
    useVoiceStore.setState({ currentRoomId: 'r2' });
    await open({ owner: false });
    expect([button('✎ Editar'), button('Guardar config'), button('+ Slot')]).toEqual([undefined, undefined, undefined]);
    await dragBy(slot('s2'), 40, 0);
    expect(useLayoutStore.getState().tacticalOpsPositions).toEqual({});
    await click(slot('s2'));
    expect(sock.emitted.map((e) => [e.event, e.payload])).toEqual([['room:leave', { roomId: 'r2' }]]);
  });

  it('in edit mode the owner drags cards and callout points, saved on this computer past 2 pixels', async () => {
    await open();
    await click(button('✎ Editar')!);
    expect(button('✓ Editando')).toBeTruthy();
    await dragBy(slot('s1'), 2, 2);
    expect(useLayoutStore.getState().tacticalOpsPositions).toEqual({});
    await dragBy(slot('s1'), 100, 50);
    await dragBy(view.q('[data-callout-point="s4"]')!, -100, 500);
    expect(useLayoutStore.getState().tacticalOpsPositions).toEqual({
      r1: {
        s1: { mode: 'manual', pos: { x: 0.5, y: 0.33, calloutX: 0.5, calloutY: 0.5 } },
        s4: { mode: 'manual', pos: { x: 0.75, y: 0.78, calloutX: 0.25, calloutY: 1 } },
      },
    });
    expect([slot('s1').style.left, slot('s1').style.top]).toEqual(['50%', '33%']);
    expect(sock.emitted).toEqual([]);
  });

  it('adds "Nuevo slot" under the root, renames on Enter or leaving, Escape cancels, and deletes after asking', async () => {
    await open();
    await click(button('✎ Editar')!);
    expect(button('+ Slot')!.title).toBe('Añadir slot de tripulación');
    await click(button('+ Slot')!);
    expect(view.qa('[data-slot-card]')).toHaveLength(5);

    const rename = async (id: string, text: string, key: string | null) => {
      await act(async () => void slot(id).querySelector('.slot-name')!.dispatchEvent(new MouseEvent('dblclick', { bubbles: true })));
      const input = slot(id).querySelector('input')!;
      await act(async () => {
        Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(input, text);
        input.dispatchEvent(new Event('input', { bubbles: true }));
      });
      if (key) await act(async () => void input.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true })));
      else await act(async () => input.blur());
    };
    await rename('s1', '  Piloto jefe ', 'Enter');
    await rename('s2', 'Otro', 'Escape');
    await rename('s3', '   ', 'Enter');
    await rename('s4', 'Cañones', null);
    expect(slot('s2').textContent).toContain('Copiloto');

    await click(slot('s2').querySelector('.slot-delete')!);
    expect(view.q('.confirm p')!.textContent).toBe('¿Borrar el slot "Copiloto"? Esta acción no se puede deshacer.');
    await click(view.q('.confirm button.danger')!);
    expect(calls.map((c) => [c.method, c.path, c.body])).toEqual([
      ['POST', '/api/channels/c1/rooms', { name: 'Nuevo slot', parentId: 'r1' }],
      ['PATCH', '/api/channels/c1/rooms/s1', { name: 'Piloto jefe' }],
      ['PATCH', '/api/channels/c1/rooms/s4', { name: 'Cañones' }],
      ['DELETE', '/api/channels/c1/rooms/s2', undefined],
    ]);
    expect(slot('s2')).toBeNull();
    expect(slot('s1').textContent).toContain('Piloto jefe');
  });

  it('refused room changes are ignored', async () => {
    answer = () => refusal('no');
    await open();
    await click(button('✎ Editar')!);
    await click(button('+ Slot')!);
    await click(slot('s1').querySelector('.slot-delete')!);
    await click(view.q('.confirm button.danger')!);
    expect(view.qa('[data-slot-card]')).toHaveLength(4);
    expect(view.q('.board-error')).toBeNull();
  });
});
