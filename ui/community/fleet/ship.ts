// A ship record as the service sends it, checked before it reaches the store: a record the boards
// cannot place (no id, no channel, no numeric position) is dropped instead of drawn wrong.
import type { ShipRecord } from '../../core/api/types';

export type { ShipRecord };

const isText = (v: unknown): v is string => typeof v === 'string' && v !== '';
const isNumber = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);

export function parseShip(raw: unknown): ShipRecord | null {
  if (!raw || typeof raw !== 'object') return null;
  const r = raw as Record<string, unknown>;
  if (!isText(r.id) || !isText(r.channel_id) || !isText(r.ship_id) || !isNumber(r.pos_x) || !isNumber(r.pos_y)) return null;
  if (r.room_id !== null && r.room_id !== undefined && !isText(r.room_id)) return null;
  return {
    id: r.id,
    channel_id: r.channel_id,
    ship_id: r.ship_id,
    view_mode: r.view_mode === 'side' ? 'side' : 'top',
    pos_x: r.pos_x,
    pos_y: r.pos_y,
    room_id: isText(r.room_id) ? r.room_id : null,
  };
}

/** The usable records of a list answer, in order; null when the answer is not a list at all. */
export function parseShips(raw: unknown): ShipRecord[] | null {
  if (!Array.isArray(raw)) return null;
  const out: ShipRecord[] = [];
  for (const item of raw) {
    const ship = parseShip(item);
    if (ship) out.push(ship);
    else console.warn('[fleet] unusable ship record dropped', item);
  }
  return out;
}
