// Value rules of a channel's fleet board: which ship models, views and positions are accepted.

import type { Checked } from './validation.js';

export const FLEET_MAX_SHIPS = 100;
export const FLEET_POS_MAX = 10_000;
export const VIEW_MODES = ['top', 'side'] as const;
export type ViewMode = (typeof VIEW_MODES)[number];

const SHIP_MODEL = /^[a-z0-9-]{1,64}$/;

export const SHIP_ID_INVALID = 'El modelo de nave debe tener entre 1 y 64 caracteres: letras minúsculas, números y "-"';
export const VIEW_MODE_INVALID = 'La vista debe ser "top" o "side"';
export const POSITION_INVALID = `La posición debe estar entre 0 y ${FLEET_POS_MAX} en cada eje`;
export const POSITION_PAIR = 'posX y posY van juntos';
export const FLEET_FULL = `La flota ya tiene el máximo de ${FLEET_MAX_SHIPS} naves`;

/** The fields a create or an update may carry, as they arrive. */
export interface ShipInput {
  shipId?: unknown;
  viewMode?: unknown;
  posX?: unknown;
  posY?: unknown;
}

export interface ShipFields {
  shipId?: string;
  viewMode?: ViewMode;
  pos?: { x: number; y: number };
}

const coordinate = (v: unknown): v is number =>
  typeof v === 'number' && Number.isFinite(v) && v >= 0 && v <= FLEET_POS_MAX;

/** Checks the fields that are present; a position needs both axes. */
export function checkShipFields(input: ShipInput): Checked<ShipFields> {
  const out: ShipFields = {};
  if (input.shipId !== undefined) {
    if (typeof input.shipId !== 'string' || !SHIP_MODEL.test(input.shipId)) return { ok: false, error: SHIP_ID_INVALID };
    out.shipId = input.shipId;
  }
  if (input.viewMode !== undefined) {
    if (!(VIEW_MODES as readonly unknown[]).includes(input.viewMode)) return { ok: false, error: VIEW_MODE_INVALID };
    out.viewMode = input.viewMode as ViewMode;
  }
  if ((input.posX === undefined) !== (input.posY === undefined)) return { ok: false, error: POSITION_PAIR };
  if (input.posX !== undefined) {
    if (!coordinate(input.posX) || !coordinate(input.posY)) return { ok: false, error: POSITION_INVALID };
    out.pos = { x: input.posX, y: input.posY };
  }
  return { ok: true, value: out };
}
