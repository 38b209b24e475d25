// Where the "Tactical Fleet" board draws things: crew slots around a ship card, squadrons of ships
// sharing a room and the frame around them, and the random spot of a new ship.
import type { ShipRecord } from '../../community/fleet/ship';

/** Slot i of n on an ellipse around a card of the given width, relative to the card's top left. */
export function crewSlotPosition(i: number, n: number, width: number): { x: number; y: number } {
  const angle = (i / n) * 2 * Math.PI + 1.5 * Math.PI;
  const r = Math.max(80, width / 2 + 40);
  return { x: Math.cos(angle) * r + width / 2, y: Math.sin(angle) * r * 0.6 + 60 };
}

export interface Squadron {
  roomId: string;
  ships: ShipRecord[];
}

/** Ships bound to the same room, when there are at least two of them, in the order of first appearance. */
export function findSquadrons(ships: readonly ShipRecord[]): Squadron[] {
  const byRoom = new Map<string, ShipRecord[]>();
  for (const s of ships) {
    if (!s.room_id) continue;
    const list = byRoom.get(s.room_id);
    if (list) list.push(s);
    else byRoom.set(s.room_id, [s]);
  }
  return [...byRoom].filter(([, list]) => list.length >= 2).map(([roomId, list]) => ({ roomId, ships: list }));
}

/** Ids of the ships that belong to a squadron (their room chips are hidden). */
export const squadronShipIds = (squadrons: readonly Squadron[]) => new Set(squadrons.flatMap((q) => q.ships.map((s) => s.id)));

// A card's height as the frame reckons it, below its top edge.
const CARD_REACH = 140;

/** The dashed frame around a squadron's cards. */
export function squadronFrame(ships: readonly ShipRecord[], widthOf: (s: ShipRecord) => number): { left: number; top: number; right: number; bottom: number } {
  return {
    left: Math.min(...ships.map((s) => s.pos_x)) - 16,
    top: Math.min(...ships.map((s) => s.pos_y)) - 30,
    right: Math.max(...ships.map((s) => s.pos_x + widthOf(s))) + 16,
    bottom: Math.max(...ships.map((s) => s.pos_y)) + CARD_REACH + 16,
  };
}

/** A spot 60 to 260 pixels from the board's top left on each axis. */
export function newShipPosition(random: () => number = Math.random): { posX: number; posY: number } {
  const axis = () => Math.round(60 + random() * 200);
  return { posX: axis(), posY: axis() };
}

export const countLabel = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;

/** The header's count: ships, and squadrons when there are any. */
export function fleetCountText(ships: number, squadrons: number): string {
  const text = countLabel(ships, 'nave', 'naves');
  return squadrons > 0 ? `${text} · ${countLabel(squadrons, 'escuadrón', 'escuadrones')}` : text;
}

/** Height of the picture box: 4 to 1 for side views, 2.5 to 1 for top views, at least 60 pixels. */
export const pictureHeight = (width: number, view: 'top' | 'side') => Math.max(60, Math.round(width / (view === 'side' ? 4 : 2.5)));
