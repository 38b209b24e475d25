import { describe, expect, it } from 'vitest';
import { resizeRect } from './ModuleWindow';

const world = { w: 1800, h: 1200 };
const start = { x: 400, y: 300, width: 400, height: 300 };
const off = { on: false, size: 20 };
const on = { on: true, size: 20 };

describe('module resizing', () => {
  it.each([
    ['east grows the width', 'e', 53, 0, off, { x: 400, y: 300, width: 453, height: 300 }],
    ['west keeps the right edge fixed', 'w', -50, 0, off, { x: 350, y: 300, width: 450, height: 300 }],
    ['north-west keeps the bottom-right corner', 'nw', 30, 20, off, { x: 430, y: 320, width: 370, height: 280 }],
    ['a minimum of 220 by 160 holds on the far edges', 'se', -1000, -1000, off, { x: 400, y: 300, width: 220, height: 160 }],
    ['a minimum of 220 by 160 holds on the near edges', 'nw', 1000, 1000, off, { x: 580, y: 440, width: 220, height: 160 }],
    ['the world edge stops growth', 'se', 5000, 5000, off, { x: 400, y: 300, width: 1400, height: 900 }],
    ['the world origin stops growth', 'nw', -5000, -5000, off, { x: 0, y: 0, width: 800, height: 600 }],
    ['size snaps to the grid', 'e', 47, 0, on, { x: 400, y: 300, width: 440, height: 300 }],
    ['position snaps to the grid', 'n', 0, -13, on, { x: 400, y: 280, width: 400, height: 320 }],
  ])('%s', (_l, dir, dx, dy, grid, expected) => {
    expect(resizeRect(start, dir, dx, dy, world, grid)).toEqual(expected);
  });
});
