import { describe, expect, it } from 'vitest';
import { BACKGROUND, fitSurface, readCursor, readSegment, snapPoint, strokeStyle, toSurface } from './surface';

describe('pointer to surface', () => {
  it.each([
    ['top left corner', 50, 20, { left: 50, top: 20, width: 400, height: 280 }, { x: 0, y: 0 }],
    ['bottom right corner', 450, 300, { left: 50, top: 20, width: 400, height: 280 }, { x: 4000, y: 2800 }],
    ['the middle of a window shown at 1:10', 250, 160, { left: 50, top: 20, width: 400, height: 280 }, { x: 2000, y: 1400 }],
    ['each axis by its own shown size', 100, 100, { left: 0, top: 0, width: 800, height: 200 }, { x: 500, y: 1400 }],
    ['a zoomed window (1:2)', 3, 7, { left: 1, top: 0, width: 2000, height: 1400 }, { x: 4, y: 14 }],
    ['just past the edge stays outside', 40, 10, { left: 50, top: 20, width: 400, height: 280 }, { x: -100, y: -100 }],
  ])('%s', (_l, x, y, rect, expected) => {
    expect(toSurface(x, y, rect)).toEqual(expected);
  });

  it('a surface not shown (no size) gives no point', () => {
    expect(toSurface(10, 10, { left: 0, top: 0, width: 0, height: 280 })).toBeNull();
    expect(toSurface(10, 10, { left: 0, top: 0, width: 400, height: 0 })).toBeNull();
  });

  it('points keep tenths of a logical pixel', () => {
    expect(snapPoint({ x: 1234.5678, y: -0.04 })).toEqual({ x: 1234.6, y: -0 });
  });
});

describe('fitting the surface into the window', () => {
  it.each([
    ['a wide window: the height decides', 1000, 280, { width: 400, height: 280 }],
    ['a tall window: the width decides', 400, 900, { width: 400, height: 280 }],
    ['the exact shape', 800, 560, { width: 800, height: 560 }],
    ['nothing to fit into', 0, 500, { width: 0, height: 0 }],
  ])('%s', (_l, w, h, expected) => {
    expect(fitSurface(w, h)).toEqual(expected);
  });
});

describe('pen and eraser', () => {
  it.each([
    ['pen', 'pen', 2, { color: '#ef4444', lineWidth: 2 }],
    ['pen, widest', 'pen', 14, { color: '#ef4444', lineWidth: 14 }],
    ['eraser at 2 erases 10 wide', 'eraser', 2, { color: BACKGROUND, lineWidth: 10 }],
    ['eraser at 5 erases 25 wide', 'eraser', 5, { color: BACKGROUND, lineWidth: 25 }],
    ['eraser at 14 erases a 70-pixel path', 'eraser', 14, { color: BACKGROUND, lineWidth: 70 }],
  ] as const)('%s', (_l, tool, width, expected) => {
    expect(strokeStyle(tool, '#ef4444', width)).toEqual(expected);
  });

  it('the eraser paints the surface\'s own background', () => {
    expect(BACKGROUND).toBe('#09090b');
  });
});

describe('segments and cursors from the service', () => {
  const good = { from: { x: 1, y: 2 }, to: { x: 3999, y: 2799 }, color: '#ef4444', lineWidth: 5 };

  it('a good segment keeps exactly its four fields', () => {
    expect(readSegment({ ...good, extra: 'x', from: { x: 1, y: 2, z: 9 } })).toEqual(good);
  });

  it.each([
    ['not an object', 'segment'],
    ['null', null],
    ['a point missing', { ...good, to: undefined }],
    ['a coordinate as text', { ...good, from: { x: '1', y: 2 } }],
    ['an infinite coordinate', { ...good, to: { x: Infinity, y: 2 } }],
    ['a point far off the surface', { ...good, to: { x: 9000, y: 2 } }],
    ['no colour', { ...good, color: '' }],
    ['a colour too long to be one', { ...good, color: 'x'.repeat(33) }],
    ['a zero width', { ...good, lineWidth: 0 }],
    ['a width beyond the eraser\'s widest', { ...good, lineWidth: 71 }],
    ['a width as text', { ...good, lineWidth: '5' }],
  ])('refused: %s', (_l, raw) => {
    expect(readSegment(raw)).toBeNull();
  });

  it.each([
    ['a good cursor', { userId: 'u1', username: 'Ana', x: 10, y: 20, extra: 1 }, { userId: 'u1', username: 'Ana', x: 10, y: 20 }],
    ['no user id', { username: 'Ana', x: 10, y: 20 }, null],
    ['a position as text', { userId: 'u1', username: 'Ana', x: '10', y: 20 }, null],
    ['no name', { userId: 'u1', x: 10, y: 20 }, null],
  ])('%s', (_l, raw, expected) => {
    expect(readCursor(raw)).toEqual(expected);
  });
});
