// Where a window may go on the canvas: a free place in what the user sees, clear of the dock and
// the canvas controls at the bottom, else a cascade from the last window. Pure: world coordinates in,
// world coordinates out.

export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface Size {
  width: number;
  height: number;
}

export interface View {
  panX: number;
  panY: number;
  zoom: number;
  viewportW: number;
  viewportH: number;
}

/** The smallest a window may be made, by the user or by fitting it into the view. */
export const MIN_WINDOW: Size = { width: 220, height: 160 };
/** Space kept between windows and between a window and the edge of the view (world pixels). */
export const WINDOW_GAP = 8;
/** How far a cascaded window sits from the window before it. */
export const CASCADE_STEP = 28;
/** Bottom edge of the canvas controls above the canvas' bottom: the dock stands below them. */
export const CONTROLS_BOTTOM = 84;
/** Height of the canvas controls' row. */
export const CONTROLS_HEIGHT = 28;
/**
 * Screen pixels at the bottom of the canvas that windows are kept out of: the dock (10 px from
 * the bottom, at most 66 px high) and the canvas controls above it.
 */
export const BOTTOM_RESERVE = CONTROLS_BOTTOM + CONTROLS_HEIGHT + 8;
/** Screen pixels at the right of the canvas kept for the members bar where it stands by default. */
export const MEMBERS_BAR_RESERVE = 72;
/** Sizes tried, largest first, for a window that finds no free place at its own size. */
const SHRINK_STEPS = [1, 0.9, 0.8];

/** Screen pixels along the canvas' edges that windows are kept out of. */
export interface Insets {
  bottom: number;
  right: number;
  top: number;
}

/** A fixture whose top is this near the canvas' top edge makes a band there: title bars live at the top. */
const TOP_EDGE = 24;

/**
 * What stands over the canvas' edges: the dock and controls always, the members bar at its default
 * place, and a band down to the lowest fixture (canvas pixels) standing at the top edge.
 */
export function canvasInsets(view: { connectedBarVisible: boolean; connectedBarPos: unknown; fixtures?: Record<string, Rect> }): Insets {
  const atTop = Object.values(view.fixtures ?? {}).filter((r) => r.y <= TOP_EDGE && r.height > 0);
  return {
    bottom: BOTTOM_RESERVE,
    right: view.connectedBarVisible && !view.connectedBarPos ? MEMBERS_BAR_RESERVE : 0,
    top: atTop.reduce((low, r) => Math.max(low, Math.ceil(r.y + r.height)), 0),
  };
}

const WORLD = 1.5;

/** A rectangle in canvas pixels (from the canvas' top left corner) as world coordinates in the view. */
export function screenToWorld(r: Rect, view: Pick<View, 'panX' | 'panY' | 'zoom'>): Rect {
  const z = view.zoom;
  return { x: (r.x - view.panX) / z, y: (r.y - view.panY) / z, width: r.width / z, height: r.height / z };
}

/**
 * The part of the world a window may take without leaving the view or going under what stands over
 * its edges, inside the world and a gap in from the edges. Empty (zero width or height) when
 * nothing is left.
 */
export function usableArea(view: View, insets: Insets = { bottom: BOTTOM_RESERVE, right: 0, top: 0 }, gap = WINDOW_GAP): Rect {
  const z = view.zoom;
  const left = Math.max(0, -view.panX / z) + gap;
  const top = Math.max(0, (insets.top - view.panY) / z) + gap;
  const right = Math.min(view.viewportW * WORLD, (-view.panX + view.viewportW - insets.right) / z) - gap;
  const bottom = Math.min(view.viewportH * WORLD, (-view.panY + view.viewportH - insets.bottom) / z) - gap;
  return { x: left, y: top, width: Math.max(0, right - left), height: Math.max(0, bottom - top) };
}

/** A size made to fit the area, never below the minimum window. */
export function fitSize(size: Size, area: Rect, min: Size = MIN_WINDOW): Size {
  return {
    width: Math.max(min.width, Math.min(size.width, area.width)),
    height: Math.max(min.height, Math.min(size.height, area.height)),
  };
}

/**
 * A window moved (and shrunk where it is larger) into the area. Where even the minimum window does
 * not fit, it keeps to the area's top left corner so that its title bar is what stays in view.
 */
export function clampRect(r: Rect, area: Rect, min: Size = MIN_WINDOW): Rect {
  const { width, height } = fitSize(r, area, min);
  const x = Math.max(area.x, Math.min(r.x, area.x + area.width - width));
  const y = Math.max(area.y, Math.min(r.y, area.y + area.height - height));
  return { x, y, width, height };
}

const overlaps = (a: Rect, b: Rect, gap: number) =>
  a.x < b.x + b.width + gap && b.x < a.x + a.width + gap && a.y < b.y + b.height + gap && b.y < a.y + a.height + gap;

/**
 * The first place, row by row from the top left, where a window of `size` fits inside the area
 * without touching an open window (a gap apart), or null. Candidates are the area's corner and the
 * edges of the open windows, which is where a free place begins.
 */
export function findFreeSpot(area: Rect, windows: Rect[], size: Size, gap = WINDOW_GAP): { x: number; y: number } | null {
  if (size.width > area.width || size.height > area.height) return null;
  const xs = new Set([area.x]);
  const ys = new Set([area.y]);
  for (const w of windows) {
    xs.add(w.x);
    xs.add(w.x + w.width + gap);
    ys.add(w.y);
    ys.add(w.y + w.height + gap);
  }
  const inX = [...xs].filter((x) => x >= area.x && x + size.width <= area.x + area.width).sort((a, b) => a - b);
  const inY = [...ys].filter((y) => y >= area.y && y + size.height <= area.y + area.height).sort((a, b) => a - b);
  for (const y of inY) {
    for (const x of inX) {
      const r = { x, y, ...size };
      if (!windows.some((w) => overlaps(r, w, gap))) return { x, y };
    }
  }
  return null;
}

/**
 * Where a new window goes: its size fitted to the area, at a free place when there is one, shrunk
 * by up to a fifth on each side to take one; else a cascade step below and to the right of the last
 * window (`last`), kept inside the area, starting again at the area's corner when the step cannot
 * move it at all.
 */
export function placeWindow(area: Rect, windows: Rect[], size: Size, last?: Rect): Rect {
  const fitted = fitSize(size, area);
  const tries = SHRINK_STEPS.flatMap((w) => SHRINK_STEPS.map((h) => fitSize({ width: fitted.width * w, height: fitted.height * h }, area)))
    .sort((a, b) => b.width * b.height - a.width * a.height);
  for (const tried of tries) {
    const free = findFreeSpot(area, windows, tried);
    if (free) return { ...free, ...tried };
  }
  if (!last) return clampRect({ x: area.x, y: area.y, ...fitted }, area);
  const step = clampRect({ x: last.x + CASCADE_STEP, y: last.y + CASCADE_STEP, ...fitted }, area);
  if (step.x === last.x && step.y === last.y) return clampRect({ x: area.x, y: area.y, ...fitted }, area);
  return step;
}
