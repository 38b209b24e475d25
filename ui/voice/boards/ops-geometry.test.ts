import { describe, expect, it } from 'vitest';
import { defaultSlotPosition, movedFraction, savedSlotPosition, slotPosition } from './ops-geometry';

const grid = (n: number) => Array.from({ length: n }, (_, i) => defaultSlotPosition(i, n));
const round = (v: number) => Math.round(v * 1000) / 1000;

describe('the default slot grid', () => {
  it('nine slots: three columns and three rows at 0.08, 0.155 and 0.855', () => {
    const slots = grid(9);
    expect([...new Set(slots.map((p) => round(p.x)))]).toEqual([0.167, 0.5, 0.833]);
    expect(slots.map((p) => round(p.y))).toEqual([0.08, 0.08, 0.08, 0.155, 0.155, 0.155, 0.855, 0.855, 0.855]);
  });

  it('four slots: two by two at 0.08 and 0.78', () => {
    expect(grid(4).map((p) => [p.x, round(p.y)])).toEqual([[0.25, 0.08], [0.75, 0.08], [0.25, 0.78], [0.75, 0.78]]);
  });

  it.each([
    [1, [[0.25, 0.08]]],
    [3, [[0.25, 0.08], [0.75, 0.08], [0.25, 0.78]]],
  ])('%i slots use at least two columns', (n, expected) => {
    expect(grid(n).map((p) => [p.x, round(p.y)])).toEqual(expected);
  });

  it('every callout starts at the centre', () => {
    expect(grid(5).every((p) => p.calloutX === 0.5 && p.calloutY === 0.5)).toBe(true);
  });
});

describe('saved places', () => {
  const pos = { x: 0.1, y: 0.2, calloutX: 0.3, calloutY: 0.4 };
  it.each([
    ['a whole saved place', { root: { s1: { mode: 'manual', pos } } }, pos],
    ['nothing saved for the root', { other: { s1: { mode: 'manual', pos } } }, null],
    ['a place outside the area', { root: { s1: { mode: 'manual', pos: { ...pos, x: 1.5 } } } }, null],
    ['a place missing a field', { root: { s1: { mode: 'manual', pos: { x: 0.1, y: 0.2, calloutX: 0.3 } } } }, null],
    ['text where numbers belong', { root: { s1: { pos: { ...pos, y: '0.2' } } } }, null],
    ['junk', 'nonsense', null],
    ['a slot id found only on the prototype', { root: {} }, null],
  ])('%s', (_label, saved, expected) => {
    expect(savedSlotPosition(saved, 'root', 's1')).toEqual(expected);
  });

  it('a saved place replaces the default, anything else keeps it', () => {
    expect(slotPosition({ root: { s1: { mode: 'manual', pos } } }, 'root', 's1', 0, 4)).toEqual(pos);
    expect(slotPosition({}, 'root', 's1', 1, 4)).toEqual(defaultSlotPosition(1, 4));
    expect(savedSlotPosition({ root: {} }, 'root', 'constructor')).toBeNull();
  });

  it('a drag moves by fractions of the area and stays inside it', () => {
    expect(movedFraction({ x: 0.5, y: 0.5 }, 100, -50, { width: 400, height: 200 })).toEqual({ x: 0.75, y: 0.25 });
    expect(movedFraction({ x: 0.9, y: 0.1 }, 400, -400, { width: 400, height: 200 })).toEqual({ x: 1, y: 0 });
    expect(movedFraction({ x: 0.5, y: 0.5 }, 10, 10, { width: 0, height: 0 })).toEqual({ x: 1, y: 1 });
  });
});
