import { describe, expect, it } from 'vitest';
import {
  BOTTOM_RESERVE, canvasInsets, CASCADE_STEP, clampRect, findFreeSpot, MEMBERS_BAR_RESERVE, MIN_WINDOW, placeWindow, usableArea, WINDOW_GAP, type Rect, type View,
} from './placement';

// The canvas of a 900×600 window with the rail shown, and of a 1280×800 one.
const small: View = { panX: 0, panY: 0, zoom: 1, viewportW: 828, viewportH: 600 };
const large: View = { panX: 0, panY: 0, zoom: 1, viewportW: 1208, viewportH: 800 };
const g = WINDOW_GAP;
const rect = (x: number, y: number, width: number, height: number): Rect => ({ x, y, width, height });

const overlap = (a: Rect, b: Rect) => a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
const inside = (r: Rect, a: Rect) => r.x >= a.x && r.y >= a.y && r.x + r.width <= a.x + a.width && r.y + r.height <= a.y + a.height;

describe('the part of the view windows may use', () => {
  it.each([
    ['900×600 at the world corner', small, rect(g, g, 828 - 2 * g, 600 - BOTTOM_RESERVE - 2 * g)],
    ['panned past the world corner: the world starts it', { ...small, panX: 80, panY: 40 }, rect(g, g, 828 - 80 - 2 * g, 600 - 40 - BOTTOM_RESERVE - 2 * g)],
    ['panned into the world', { ...large, panX: -300, panY: -200 }, rect(300 + g, 200 + g, 1208 - 2 * g, 800 - BOTTOM_RESERVE - 2 * g)],
    ['zoomed in: world pixels are half the screen ones', { ...large, zoom: 2 }, rect(g, g, 604 - 2 * g, (800 - BOTTOM_RESERVE) / 2 - 2 * g)],
    ['the view past the world\'s far edge', { ...small, panX: -828, panY: 0 }, rect(828 + g, g, 1242 - 828 - 2 * g, 600 - BOTTOM_RESERVE - 2 * g)],
  ])('%s', (_l, view, area) => expect(usableArea(view)).toEqual(area));

  it.each([
    ['the members bar at its place', { connectedBarVisible: true, connectedBarPos: null }, MEMBERS_BAR_RESERVE],
    ['the members bar moved elsewhere', { connectedBarVisible: true, connectedBarPos: { x: 300, y: 20 } }, 0],
    ['the members bar hidden', { connectedBarVisible: false, connectedBarPos: null }, 0],
  ])('keeps a strip at the right for %s', (_l, bar, right) => {
    const insets = canvasInsets(bar);
    expect(insets).toEqual({ bottom: BOTTOM_RESERVE, right, top: 0 });
    expect(usableArea(small, insets).width).toBe(828 - right - 2 * g);
  });

  it.each([
    ['a box at the top edge makes a band to its bottom', { invite: rect(32, 10, 230, 39) }, 49, 49 + g],
    ['the lowest of two boxes at the top wins', { a: rect(0, 0, 100, 20), b: rect(500, 4, 100, 40.5) }, 45, 45 + g],
    ['a panel further down makes no band', { panel: rect(20, 300, 280, 200) }, 0, g],
    ['a band on a panned view: the world above is out of view anyway', { invite: rect(32, 10, 230, 39) }, 49, 100 + 49 + g, -100],
  ])('%s', (_l, fixtures, top, areaTop, panY = 0) => {
    const view = { ...small, panY, connectedBarVisible: false, connectedBarPos: null, fixtures };
    const insets = canvasInsets(view);
    expect(insets.top).toBe(top);
    expect(usableArea(view, insets).y).toBe(areaTop);
  });

  it('is empty, not negative, when the canvas is all bottom band', () => {
    expect(usableArea({ ...small, viewportH: 100 })).toMatchObject({ height: 0 });
  });
});

describe('free places', () => {
  const area = usableArea(large); // 8,8 to 1200,672
  const rooms = rect(g, g, 340, 520);
  it.each([
    ['an empty view: its corner', [], { width: 460, height: 580 }, { x: g, y: g }],
    ['beside the room list, a gap apart', [rooms], { width: 460, height: 580 }, { x: 356, y: g }],
    ['the third beside the second', [rooms, rect(356, g, 460, 580)], { width: 360, height: 560 }, { x: 824, y: g }],
    ['below a row that is full', [rect(g, g, 1184, 200)], { width: 400, height: 300 }, { x: g, y: 216 }],
    ['in a hole between windows, just wide enough with the gaps', [rect(g, g, 300, 656), rect(700, g, 500, 656)], { width: 376, height: 400 }, { x: 316, y: g }],
    ['nowhere: every place meets a window', [rooms, rect(356, g, 460, 580), rect(824, g, 360, 560)], { width: 400, height: 520 }, null],
    ['nowhere: larger than the view', [], { width: 1300, height: 300 }, null],
  ])('%s', (_l, windows, size, spot) => expect(findFreeSpot(area, windows, size)).toEqual(spot));

  it('a window outside the view takes no place in it', () => {
    expect(findFreeSpot(area, [rect(1400, 900, 300, 300)], { width: 300, height: 300 })).toEqual({ x: g, y: g });
  });
});

describe('placing a new window', () => {
  const area = usableArea(large);
  const full = [rect(g, g, 340, 520), rect(356, g, 460, 580), rect(824, g, 360, 560)];

  it('fills the view without overlaps while there is room, at 1280×800', () => {
    const placed: Rect[] = [];
    for (const size of [{ width: 340, height: 520 }, { width: 460, height: 580 }, { width: 360, height: 560 }]) placed.push(placeWindow(area, placed, size, placed.at(-1)));
    expect(placed).toEqual(full);
  });

  it('shrinks a window by up to a fifth to take a free place, and no further', () => {
    const narrow = { ...area, width: 1112 }; // the members bar's strip kept
    const two = full.slice(0, 2);
    expect(placeWindow(narrow, two, { width: 360, height: 560 }, two[1])).toEqual(rect(824, g, 288, 560));
    // 240 wide is left: a 360-wide window would need a third less, so it cascades instead.
    const wider = [rect(g, g, 400, 520), rect(416, g, 460, 580)];
    expect(placeWindow(narrow, wider, { width: 360, height: 560 }, wider[1])).toEqual(rect(416 + CASCADE_STEP, g + CASCADE_STEP, 360, 560));
  });

  it.each([
    ['a cascade step from the last window', full[1], rect(356 + CASCADE_STEP, g + CASCADE_STEP, 400, 520)],
    ['a cascade kept inside the view at its right edge', full[2], rect(1200 - 400, g + CASCADE_STEP, 400, 520)],
    ['a cascade that cannot move starts again at the corner', rect(1200 - 400, 672 - 520, 400, 520), rect(g, g, 400, 520)],
  ])('when full: %s', (_l, last, expected) => {
    const r = placeWindow(area, full, { width: 400, height: 520 }, last);
    expect(r).toEqual(expected);
    expect(inside(r, area)).toBe(true);
  });

  it('at 900×600 every window is made to fit and stays inside the view, clear of the bottom band', () => {
    const a = usableArea(small);
    const placed: Rect[] = [];
    for (const size of [{ width: 340, height: 520 }, { width: 460, height: 580 }, { width: 360, height: 560 }, { width: 400, height: 520 }]) {
      const r = placeWindow(a, placed, size, placed.at(-1));
      expect(inside(r, a)).toBe(true);
      expect(r.y + r.height).toBeLessThanOrEqual(600 - BOTTOM_RESERVE);
      placed.push(r);
    }
    // The room list and the chat side by side, shrunk to the view's height.
    expect(placed.slice(0, 2)).toEqual([rect(g, g, 340, a.height), rect(356, g, 460, a.height)]);
    expect(overlap(placed[0], placed[1])).toBe(false);
  });

  it.each([
    ['zoomed out', { ...large, zoom: 2 / 3, panX: -100, panY: -50 }],
    ['zoomed in', { ...large, zoom: 2, panX: -900, panY: -700 }],
    ['900×600 panned', { ...small, panX: -200, panY: -120 }],
  ])('on screen, no window reaches the dock band, %s', (_l, view) => {
    const a = usableArea(view);
    const placed: Rect[] = [];
    for (let i = 0; i < 8; i++) placed.push(placeWindow(a, placed, { width: 420, height: 520 }, placed.at(-1)));
    for (const r of placed) {
      expect(view.panY + (r.y + r.height) * view.zoom).toBeLessThanOrEqual(view.viewportH - BOTTOM_RESERVE + 1e-9);
      expect(view.panX + (r.x + r.width) * view.zoom).toBeLessThanOrEqual(view.viewportW + 1e-9);
      expect(Math.min(view.panX + r.x * view.zoom, view.panY + r.y * view.zoom)).toBeGreaterThanOrEqual(0);
    }
  });
});

describe('clamping a window into the view', () => {
  const a = usableArea(small); // 8,8 to 820,472
  it.each([
    ['inside: unchanged', rect(100, 50, 300, 200), rect(100, 50, 300, 200)],
    ['off the right and bottom edges: moved in', rect(700, 400, 400, 300), rect(820 - 400, 472 - 300, 400, 300)],
    ['above and left of the view: moved in', rect(-50, -90, 300, 200), rect(g, g, 300, 200)],
    ['larger than the view: shrunk to it', rect(300, 300, 1000, 640), rect(g, g, a.width, a.height)],
    ['taller only: keeps its width and place across', rect(200, 100, 460, 580), rect(200, g, 460, a.height)],
  ])('%s', (_l, r, expected) => expect(clampRect(r, a)).toEqual(expected));

  it('never below the smallest window; its title bar at the top left corner', () => {
    const tiny = rect(g, g, 100, 60);
    expect(clampRect(rect(500, 500, 400, 300), tiny)).toEqual(rect(g, g, MIN_WINDOW.width, MIN_WINDOW.height));
  });
});
