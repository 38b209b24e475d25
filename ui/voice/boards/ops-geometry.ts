// Where the "VU-Durozodu Div" board puts a ship's crew slots: a default grid above and below the
// ship, or the place the user saved on this computer. Everything is a fraction (0 to 1) of the area.
import { clamp01 } from './drag';

export interface SlotPos {
  x: number;
  y: number;
  calloutX: number;
  calloutY: number;
}

/** What the layout store keeps per slot. */
export interface SavedSlot {
  mode: 'manual';
  pos: SlotPos;
}

/** Slot i of n: a grid of at least two columns, its upper rows near the top, the others near the bottom. */
export function defaultSlotPosition(i: number, n: number): SlotPos {
  const columns = Math.max(2, Math.ceil(Math.sqrt(n)));
  const rows = Math.ceil(n / columns);
  const column = i % columns;
  const row = Math.floor(i / columns);
  const x = (column + 0.5) / columns;
  const spread = Math.max(1, rows - 1);
  const y = row < rows / 2 ? 0.08 + (row / spread) * 0.15 : 0.78 + ((row - Math.floor(rows / 2)) / spread) * 0.15;
  return { x, y, calloutX: 0.5, calloutY: 0.5 };
}

const fraction = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v) && v >= 0 && v <= 1;

/** A saved slot place when it is whole and inside the area; anything else is ignored. */
export function savedSlotPosition(saved: unknown, rootId: string, slotId: string): SlotPos | null {
  const forRoot = ownValue(saved, rootId);
  const entry = ownValue(forRoot, slotId) as { pos?: unknown } | undefined;
  const pos = entry?.pos as Partial<SlotPos> | undefined;
  if (!pos || typeof pos !== 'object') return null;
  if (!fraction(pos.x) || !fraction(pos.y) || !fraction(pos.calloutX) || !fraction(pos.calloutY)) return null;
  return { x: pos.x, y: pos.y, calloutX: pos.calloutX, calloutY: pos.calloutY };
}

export function slotPosition(saved: unknown, rootId: string, slotId: string, i: number, n: number): SlotPos {
  return savedSlotPosition(saved, rootId, slotId) ?? defaultSlotPosition(i, n);
}

/** A position moved by a pointer distance in an area of the given size, kept inside it. */
export function movedFraction(start: { x: number; y: number }, dx: number, dy: number, area: { width: number; height: number }): { x: number; y: number } {
  const w = area.width > 0 ? area.width : 1;
  const h = area.height > 0 ? area.height : 1;
  return { x: clamp01(start.x + dx / w), y: clamp01(start.y + dy / h) };
}

// Own properties only: a room id such as "constructor" must not read the prototype.
export function ownValue(rec: unknown, key: string): unknown {
  if (!rec || typeof rec !== 'object') return undefined;
  return Object.prototype.hasOwnProperty.call(rec, key) ? (rec as Record<string, unknown>)[key] : undefined;
}
