// The whiteboard's drawing surface as numbers: its size, tools, how a pointer lands on it, and
// which incoming segments and cursors are drawable. No DOM here.

export const SURFACE_WIDTH = 4000;
export const SURFACE_HEIGHT = 2800;
export const BACKGROUND = '#09090b';

export const PEN_COLOURS = ['#f4f4f5', '#ef4444', '#f97316', '#eab308', '#22c55e', '#3b82f6', '#a855f7', '#ec4899'] as const;
export const PEN_WIDTHS = [2, 5, 14] as const;
export const DEFAULT_COLOUR = PEN_COLOURS[0];
export const DEFAULT_WIDTH = 5;
/** The eraser paints the background this many times wider than the chosen width. */
export const ERASER_FACTOR = 5;

export type Tool = 'pen' | 'eraser';

export interface Point {
  x: number;
  y: number;
}

export interface Segment {
  from: Point;
  to: Point;
  color: string;
  lineWidth: number;
}

export interface RemoteCursor {
  userId: string;
  username: string;
  x: number;
  y: number;
}

/** The part of the screen the surface covers (a DOMRect's fields). */
export interface ShownRect {
  left: number;
  top: number;
  width: number;
  height: number;
}

/** A pointer's screen position in the surface's logical pixels; null while the surface is not shown. */
export function toSurface(clientX: number, clientY: number, rect: ShownRect): Point | null {
  if (!(rect.width > 0) || !(rect.height > 0)) return null;
  return {
    x: ((clientX - rect.left) * SURFACE_WIDTH) / rect.width,
    y: ((clientY - rect.top) * SURFACE_HEIGHT) / rect.height,
  };
}

/** Tenths of a logical pixel are finer than any screen shows; fewer digits travel and are stored. */
export const snapPoint = (p: Point): Point => ({ x: Math.round(p.x * 10) / 10, y: Math.round(p.y * 10) / 10 });

/** The largest size of the surface's shape that fits the area, in screen pixels. */
export function fitSurface(areaWidth: number, areaHeight: number): { width: number; height: number } {
  if (!(areaWidth > 0) || !(areaHeight > 0)) return { width: 0, height: 0 };
  const scale = Math.min(areaWidth / SURFACE_WIDTH, areaHeight / SURFACE_HEIGHT);
  return { width: Math.floor(SURFACE_WIDTH * scale), height: Math.floor(SURFACE_HEIGHT * scale) };
}

/** What a stroke paints with: the pen its colour, the eraser the background at five times the width. */
export function strokeStyle(tool: Tool, colour: string, width: number): { color: string; lineWidth: number } {
  return tool === 'eraser' ? { color: BACKGROUND, lineWidth: width * ERASER_FACTOR } : { color: colour, lineWidth: width };
}

// Other clients send these: only plain numbers and a short colour text are painted.
const MARGIN = 100;
const MAX_COLOUR = 32;
const MAX_LINE_WIDTH = 70;

const coordinate = (v: unknown, max: number): v is number =>
  typeof v === 'number' && Number.isFinite(v) && v >= -MARGIN && v <= max + MARGIN;

function readPoint(raw: unknown): Point | null {
  if (!raw || typeof raw !== 'object') return null;
  const { x, y } = raw as Record<string, unknown>;
  return coordinate(x, SURFACE_WIDTH) && coordinate(y, SURFACE_HEIGHT) ? { x, y } : null;
}

/** A segment from the service, with only its four fields, or null when it is not drawable. */
export function readSegment(raw: unknown): Segment | null {
  if (!raw || typeof raw !== 'object') return null;
  const r = raw as Record<string, unknown>;
  const from = readPoint(r.from);
  const to = readPoint(r.to);
  if (!from || !to) return null;
  if (typeof r.color !== 'string' || r.color === '' || r.color.length > MAX_COLOUR) return null;
  if (typeof r.lineWidth !== 'number' || !(r.lineWidth > 0) || r.lineWidth > MAX_LINE_WIDTH) return null;
  return { from, to, color: r.color, lineWidth: r.lineWidth };
}

/** A cursor from the service, or null when a field is missing or not a number. */
export function readCursor(raw: unknown): RemoteCursor | null {
  if (!raw || typeof raw !== 'object') return null;
  const r = raw as Record<string, unknown>;
  if (typeof r.userId !== 'string' || r.userId === '' || typeof r.username !== 'string') return null;
  const at = readPoint(r);
  return at ? { userId: r.userId, username: r.username, ...at } : null;
}
