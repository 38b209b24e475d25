// Value rules of the shared whiteboard and notes: which segments, cursor positions and texts are
// accepted. No I/O here.

import type { Checked } from './validation.js';

/** The drawing surface, in logical pixels. */
export const BOARD_WIDTH = 4000;
export const BOARD_HEIGHT = 2800;
/**
 * How far outside the surface a point may lie: a stroke ends when the pointer leaves the
 * surface, so its last move can land a little beyond the edge.
 */
export const BOARD_MARGIN = 100;
export const LINE_WIDTH_MIN = 1;
/** The widest pen (14) as the eraser draws it (five times). */
export const LINE_WIDTH_MAX = 70;
export const COLOR_MAX = 32;
/** UTF-16 units, as the notes' text area counts them. */
export const NOTES_MAX = 100_000;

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

export const SEGMENT_INVALID = 'El trazo no es válido';
export const POINT_INVALID = `Las coordenadas deben ser números dentro de la pizarra (${BOARD_WIDTH} × ${BOARD_HEIGHT})`;
export const COLOR_INVALID = `El color debe ser un color CSS de hasta ${COLOR_MAX} caracteres`;
export const LINE_WIDTH_INVALID = `El grosor debe estar entre ${LINE_WIDTH_MIN} y ${LINE_WIDTH_MAX}`;
export const NOTES_TOO_LONG = 'Las notas no pueden superar los 100.000 caracteres';

const within = (v: unknown, max: number): v is number =>
  typeof v === 'number' && Number.isFinite(v) && v >= -BOARD_MARGIN && v <= max + BOARD_MARGIN;

/** A position on the surface (or just beyond its edge); only `x` and `y` are kept. */
export function checkPoint(raw: unknown): Checked<Point> {
  if (typeof raw !== 'object' || raw === null) return { ok: false, error: POINT_INVALID };
  const { x, y } = raw as Record<string, unknown>;
  if (!within(x, BOARD_WIDTH) || !within(y, BOARD_HEIGHT)) return { ok: false, error: POINT_INVALID };
  return { ok: true, value: { x, y } };
}

// Hex, the functional notations with plain numeric arguments, or a keyword. Nothing that could
// reach another value (url(), var(), quotes, semicolons) passes: other clients paint with it.
const HEX = /^#(?:[0-9a-f]{3,4}|[0-9a-f]{6}|[0-9a-f]{8})$/i;
const FUNCTIONAL = /^(?:rgba?|hsla?)\([0-9.,%/\s+-]+\)$/i;
const KEYWORD = /^[a-z]{3,24}$/i;

export function isColor(raw: unknown): raw is string {
  return typeof raw === 'string' && raw.length <= COLOR_MAX && (HEX.test(raw) || FUNCTIONAL.test(raw) || KEYWORD.test(raw));
}

/** A whiteboard segment as it is stored and relayed: exactly these fields, checked. */
export function checkSegment(raw: unknown): Checked<Segment> {
  if (typeof raw !== 'object' || raw === null || Array.isArray(raw)) return { ok: false, error: SEGMENT_INVALID };
  const s = raw as Record<string, unknown>;
  const from = checkPoint(s.from);
  if (!from.ok) return from;
  const to = checkPoint(s.to);
  if (!to.ok) return to;
  if (!isColor(s.color)) return { ok: false, error: COLOR_INVALID };
  const width = s.lineWidth;
  if (typeof width !== 'number' || !Number.isFinite(width) || width < LINE_WIDTH_MIN || width > LINE_WIDTH_MAX) {
    return { ok: false, error: LINE_WIDTH_INVALID };
  }
  return { ok: true, value: { from: from.value, to: to.value, color: s.color, lineWidth: width } };
}

/** The channel's notes: kept exactly as typed, whitespace included. */
export function checkNotes(raw: string): Checked<string> {
  if (raw.length > NOTES_MAX) return { ok: false, error: NOTES_TOO_LONG };
  return { ok: true, value: raw };
}
