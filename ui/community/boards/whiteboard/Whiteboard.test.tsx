import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeSocket } from '../../../core/realtime/fakeSocket';
import { setSocket } from '../../../core/realtime/socket';
import { useAuthStore } from '../../../core/stores/authStore';
import { mount, type Mounted } from '../../../core/testing/mount';
import { pointer, stubCanvas, type PaintLog } from '../testing';
import { Whiteboard } from './Whiteboard';

// The surface is shown at 400 × 280: one screen pixel is ten logical ones.
const CLEAR = 'fill 0,0,4000,2800 #09090b';
const line = (from: string, to: string, colour = '#f4f4f5', width = 5) => `line ${from}→${to} ${colour} ${width} round/round`;

let sock: ReturnType<typeof fakeSocket<Record<string, unknown>>>;
let log: PaintLog;
let view: Mounted;

const sent = (event?: string) => sock.emitted.filter((e) => !event || e.event === event).map((e) => [e.event, e.payload]);
const canvas = () => view.q('canvas')!;
const button = (label: string) => view.qa('button').find((b) => b.textContent === label || b.getAttribute('aria-label') === label || b.title === label)!;
const click = (label: string) => act(() => button(label).click());
const fire = (event: string, payload?: unknown) => act(() => sock.fire(event, payload));
const cursors = () => view.qa('[data-cursor]').map((c) => [c.getAttribute('data-cursor'), c.textContent, c.style.left, c.style.top]);

/** Presses at the first point, moves through the others, releases. Screen pixels. */
function stroke(...points: [number, number][]) {
  const [first, ...rest] = points;
  pointer(canvas(), 'pointerdown', ...first);
  for (const p of rest) pointer(canvas(), 'pointermove', ...p);
  pointer(canvas(), 'pointerup', ...points[points.length - 1]);
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
  vi.setSystemTime(0);
  sock = fakeSocket<Record<string, unknown>>();
  setSocket(sock.socket);
  log = stubCanvas({ left: 0, top: 0, width: 400, height: 280 });
  useAuthStore.setState({ user: { id: 'me', username: 'Yo', avatarUrl: null } });
});
afterEach(() => {
  setSocket(null);
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe('the channel whiteboard', () => {
  it('opens on a cleared surface, joins the channel\'s board and says it is the channel\'s', () => {
    view = mount(<Whiteboard channelId="c1" />);
    expect(log.ops).toEqual([CLEAR]);
    expect(sent()).toEqual([['whiteboard:join', { channelId: 'c1' }]]);
    expect(view.q('.board-live')!.textContent).toBe('● Canal');
    expect([canvas().width, canvas().height]).toEqual([4000, 2800]);
  });

  it('a stroke paints and sends one segment per move, in logical pixels; releasing ends it', () => {
    view = mount(<Whiteboard channelId="c1" />);
    log.ops.length = 0;
    stroke([10, 10], [20, 10], [20, 30]);
    pointer(canvas(), 'pointermove', 30, 30);
    expect(log.ops).toEqual([line('100,100', '200,100'), line('200,100', '200,300')]);
    expect(sent('whiteboard:draw')).toEqual([
      ['whiteboard:draw', { channelId: 'c1', segment: { from: { x: 100, y: 100 }, to: { x: 200, y: 100 }, color: '#f4f4f5', lineWidth: 5 } }],
      ['whiteboard:draw', { channelId: 'c1', segment: { from: { x: 200, y: 100 }, to: { x: 200, y: 300 }, color: '#f4f4f5', lineWidth: 5 } }],
    ]);
  });

  it.each([
    ['the eraser at 14 paints the background 70 wide', ['Borrador', '14 px'], '#09090b', 70],
    ['the eraser at 2 paints the background 10 wide', ['Borrador', '2 px'], '#09090b', 10],
    ['a colour', ['#ef4444'], '#ef4444', 5],
    ['a colour after the eraser selects the pen again', ['Borrador', '14 px', '#22c55e'], '#22c55e', 14],
    ['the pen again after the eraser keeps the colour', ['#3b82f6', 'Borrador', 'Pincel'], '#3b82f6', 5],
  ])('%s', (_l, clicks, colour, width) => {
    view = mount(<Whiteboard channelId="c1" />);
    clicks.forEach(click);
    stroke([0, 0], [1, 1]);
    const segment = sent('whiteboard:draw')[0][1] as { segment: { color: string; lineWidth: number } };
    expect([segment.segment.color, segment.segment.lineWidth]).toEqual([colour, width]);
    expect(log.ops[log.ops.length - 1]).toBe(line('0,0', '10,10', colour, width));
  });

  it('leaving the surface ends the stroke; only the main button starts one', () => {
    view = mount(<Whiteboard channelId="c1" />);
    pointer(canvas(), 'pointerdown', 0, 0);
    pointer(canvas(), 'pointermove', 1, 0);
    pointer(canvas(), 'pointerleave', 2, 0);
    pointer(canvas(), 'pointermove', 3, 0);
    pointer(canvas(), 'pointerdown', 5, 5, 2);
    pointer(canvas(), 'pointermove', 6, 6);
    expect(sent('whiteboard:draw')).toHaveLength(1);
  });

  it('the cursor goes out at most every 50 ms, the last position included', () => {
    view = mount(<Whiteboard channelId="c1" />);
    for (const [t, x] of [[0, 1], [10, 2], [20, 3], [49, 4], [120, 5]]) {
      act(() => void vi.advanceTimersByTime(t - Date.now()));
      pointer(canvas(), 'pointermove', x, 1);
    }
    act(() => void vi.runAllTimers());
    expect(sent('whiteboard:cursor')).toEqual([
      ['whiteboard:cursor', { channelId: 'c1', x: 10, y: 10 }],
      ['whiteboard:cursor', { channelId: 'c1', x: 40, y: 10 }],
      ['whiteboard:cursor', { channelId: 'c1', x: 50, y: 10 }],
    ]);
  });

  it('"whiteboard:init" repaints the whole history in order and puts the others\' cursors; later events draw, move and clear', () => {
    view = mount(<Whiteboard channelId="c1" />);
    stroke([0, 0], [1, 1]);
    log.ops.length = 0;
    const seg = (x: number, color: string) => ({ from: { x, y: 0 }, to: { x: x + 1, y: 0 }, color, lineWidth: 2 });
    fire('whiteboard:init', {
      history: [seg(1, '#ef4444'), { from: 'nowhere' }, seg(2, '#22c55e')],
      cursors: [{ userId: 'ana', username: 'Ana', x: 2000, y: 700 }, { userId: 'me', username: 'Yo', x: 1, y: 1 }],
    });
    expect(log.ops).toEqual([CLEAR, line('1,0', '2,0', '#ef4444', 2), line('2,0', '3,0', '#22c55e', 2)]);
    expect(cursors()).toEqual([['ana', 'A Ana', '50%', '25%']]);

    fire('whiteboard:draw', { segment: seg(7, '#a855f7') });
    fire('whiteboard:draw', { segment: { ...seg(8, '#a855f7'), lineWidth: 500 } });
    expect(log.ops.slice(3)).toEqual([line('7,0', '8,0', '#a855f7', 2)]);

    fire('whiteboard:cursor', { userId: 'ana', username: 'Ana', x: 4000, y: 2800 });
    fire('whiteboard:cursor', { userId: 'bo', username: 'bo', x: 0, y: 0 });
    fire('whiteboard:cursor', { userId: 'me', username: 'Yo', x: 5, y: 5 });
    expect(cursors()).toEqual([['ana', 'A Ana', '100%', '100%'], ['bo', 'B bo', '0%', '0%']]);
    fire('whiteboard:cursor-leave', { userId: 'ana' });
    expect(cursors()).toEqual([['bo', 'B bo', '0%', '0%']]);

    fire('whiteboard:clear');
    expect(log.ops[log.ops.length - 1]).toBe(CLEAR);
    // Nothing received is sent back.
    expect(sent().map(([e]) => e)).toEqual(['whiteboard:join', 'whiteboard:cursor', 'whiteboard:draw']);
  });

  it('"Limpiar" clears the surface and tells the channel', () => {
    view = mount(<Whiteboard channelId="c1" />);
    log.ops.length = 0;
    click('Limpiar');
    expect(log.ops).toEqual([CLEAR]);
    expect(sent('whiteboard:clear')).toEqual([['whiteboard:clear', { channelId: 'c1' }]]);
  });

  it('after a reconnection joins again, and the history that comes back replaces the picture', () => {
    view = mount(<Whiteboard channelId="c1" />);
    fire('connect');
    expect(sent('whiteboard:join')).toEqual([['whiteboard:join', { channelId: 'c1' }], ['whiteboard:join', { channelId: 'c1' }]]);
    log.ops.length = 0;
    fire('whiteboard:init', { history: [], cursors: [] });
    expect(log.ops).toEqual([CLEAR]);
  });

  it('closing leaves and stops listening', () => {
    view = mount(<Whiteboard channelId="c1" />);
    view.unmount();
    expect(sent()).toEqual([['whiteboard:join', { channelId: 'c1' }], ['whiteboard:leave', { channelId: 'c1' }]]);
    fire('connect');
    fire('whiteboard:clear');
    expect(sent()).toHaveLength(2);
    expect(log.ops).toEqual([CLEAR]);
  });

  it('without a live connection it keeps drawing locally and sends nothing', () => {
    (sock.raw as { connected: boolean }).connected = false;
    view = mount(<Whiteboard channelId="c1" />);
    stroke([0, 0], [1, 1]);
    click('Limpiar');
    expect(sent()).toEqual([]);
    expect(log.ops).toEqual([CLEAR, line('0,0', '10,10'), CLEAR]);
  });
});

describe('the personal whiteboard', () => {
  it('draws and clears but never joins, sends or listens, and is not marked as the channel\'s', () => {
    view = mount(<Whiteboard channelId={null} />);
    stroke([0, 0], [1, 1], [2, 2]);
    click('Borrador');
    stroke([3, 3], [4, 4]);
    click('Limpiar');
    fire('connect');
    fire('whiteboard:draw', { segment: { from: { x: 0, y: 0 }, to: { x: 1, y: 1 }, color: '#fff', lineWidth: 2 } });
    act(() => void vi.runAllTimers());
    expect(sock.emitted).toEqual([]);
    expect(log.ops).toEqual([CLEAR, line('0,0', '10,10'), line('10,10', '20,20'), line('30,30', '40,40', '#09090b', 25), CLEAR]);
    expect(view.q('.board-live')).toBeNull();
  });
});
