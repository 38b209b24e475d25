// Value rules of a channel's calendar: events, answers, list ranges and weekly availability.

import { checkName, type Checked } from './validation.js';

export const EVENT_TITLE_MAX = 140;
export const EVENT_DESCRIPTION_MAX = 2000;
export const EVENT_DURATION_MAX = 1440;
export const EVENT_COLORS = ['amber', 'emerald', 'sky', 'rose', 'violet', 'zinc'] as const;
export type EventColor = (typeof EVENT_COLORS)[number];
export const RSVP_STATUSES = ['going', 'maybe', 'declined'] as const;
export type RsvpStatus = (typeof RSVP_STATUSES)[number];

/** Without `from`: events from this long ago on. Without `to`: no end. */
export const LIST_DEFAULT_BACK_MS = 180 * 24 * 3600_000;
/** The last instant a date can hold: the end of a list without `to`. */
export const LIST_NO_END = 8.64e15;
/** A list holds at most this many events, the earliest first. */
export const LIST_MAX_EVENTS = 1000;

export const SLOT_MIN = 30;
export const DAY_MIN = 1440;
/** 48 half hours: more blocks than that cannot fit a day without overlapping. */
export const DAY_MAX_BLOCKS = DAY_MIN / SLOT_MIN;

export const DESCRIPTION_TOO_LONG = `La descripción puede tener como máximo ${EVENT_DESCRIPTION_MAX} caracteres`;
export const STARTS_AT_INVALID = 'La fecha de inicio debe ser un instante ISO 8601 con zona horaria (por ejemplo 2026-01-31T20:00:00Z)';
export const DURATION_INVALID = `La duración debe ser un número entero de minutos entre 1 y ${EVENT_DURATION_MAX}`;
export const COLOR_INVALID = `El color debe ser uno de: ${EVENT_COLORS.join(', ')}`;
export const RSVP_INVALID = 'La respuesta debe ser "going", "maybe" o "declined"';
export const RANGE_INVALID = 'El rango de fechas no es válido: "from" y "to" son instantes ISO 8601 y "from" va antes que "to"';
export const DAY_INVALID = 'El día debe ser un número entero de 0 (lunes) a 6 (domingo)';
export const BLOCK_NOT_SLOT = `Los bloques empiezan y terminan en múltiplos de ${SLOT_MIN} minutos`;
export const BLOCK_OUT_OF_DAY = `Cada bloque empieza antes de terminar, dentro del día (0 a ${DAY_MIN} minutos)`;
export const BLOCKS_OVERLAP = 'Los bloques de un día no pueden superponerse';
export const TOO_MANY_BLOCKS = `Un día admite como máximo ${DAY_MAX_BLOCKS} bloques`;

const ok = <T>(value: T): Checked<T> => ({ ok: true, value });
const fail = <T>(error: string): Checked<T> => ({ ok: false, error });

// A date, a time to the minute or finer, and a zone: "Z" or an offset.
const INSTANT = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})(?::(\d{2})(?:\.(\d{1,9}))?)?(?:Z|([+-])(\d{2}):?(\d{2}))$/;

const daysIn = (year: number, month: number) => new Date(Date.UTC(year, month, 0)).getUTCDate();

/**
 * An ISO 8601 instant as milliseconds since the epoch, or undefined. Every field is checked
 * against its calendar range: the platform's parser takes "02-30" as the 2nd of March.
 */
export function parseInstant(raw: unknown): number | undefined {
  if (typeof raw !== 'string') return undefined;
  const m = INSTANT.exec(raw);
  if (!m) return undefined;
  const [y, mo, d, h, mi] = [m[1], m[2], m[3], m[4], m[5]].map(Number) as [number, number, number, number, number];
  const s = m[6] === undefined ? 0 : Number(m[6]);
  const ms = m[7] === undefined ? 0 : Math.floor(Number(`0.${m[7]}`) * 1000);
  if (mo < 1 || mo > 12 || d < 1 || d > daysIn(y, mo) || h > 23 || mi > 59 || s > 59) return undefined;
  let offset = 0;
  if (m[8] !== undefined) {
    const oh = Number(m[9]);
    const om = Number(m[10]);
    if (oh > 23 || om > 59) return undefined;
    offset = (m[8] === '-' ? -1 : 1) * (oh * 60 + om) * 60_000;
  }
  const utc = new Date(0);
  // setUTCFullYear keeps years below 100 as they are (Date.UTC would read 0050 as 1950).
  utc.setUTCFullYear(y, mo - 1, d);
  utc.setUTCHours(h, mi, s, ms);
  return utc.getTime() - offset;
}

/** What a create or an update may carry, as it arrives. */
export interface EventInput {
  title?: unknown;
  description?: unknown;
  startsAt?: unknown;
  durationMin?: unknown;
  color?: unknown;
}

export interface EventFields {
  title?: string;
  description?: string | null;
  startsAt?: number;
  durationMin?: number;
  color?: EventColor;
}

/** Checks the fields that are present. An empty description (after trimming) is none. */
export function checkEventFields(input: EventInput): Checked<EventFields> {
  const out: EventFields = {};
  if (input.title !== undefined) {
    const title = typeof input.title === 'string' ? checkName(input.title, EVENT_TITLE_MAX, 'El título') : fail<string>('El título debe ser un texto');
    if (!title.ok) return title;
    out.title = title.value;
  }
  if (input.description !== undefined) {
    if (input.description !== null && typeof input.description !== 'string') return fail('La descripción debe ser un texto o null');
    const text = input.description?.trim() ?? '';
    if (text.length > EVENT_DESCRIPTION_MAX) return fail(DESCRIPTION_TOO_LONG);
    out.description = text === '' ? null : text;
  }
  if (input.startsAt !== undefined) {
    const at = parseInstant(input.startsAt);
    if (at === undefined) return fail(STARTS_AT_INVALID);
    out.startsAt = at;
  }
  if (input.durationMin !== undefined) {
    const d = input.durationMin;
    if (typeof d !== 'number' || !Number.isInteger(d) || d < 1 || d > EVENT_DURATION_MAX) return fail(DURATION_INVALID);
    out.durationMin = d;
  }
  if (input.color !== undefined) {
    if (!(EVENT_COLORS as readonly unknown[]).includes(input.color)) return fail(COLOR_INVALID);
    out.color = input.color as EventColor;
  }
  return ok(out);
}

export function checkRsvpStatus(raw: unknown): Checked<RsvpStatus> {
  return (RSVP_STATUSES as readonly unknown[]).includes(raw) ? ok(raw as RsvpStatus) : fail(RSVP_INVALID);
}

/**
 * The window of an events list: events that have not ended by `from` and start before `to`.
 * Without `from` the window starts 180 days before `now`; without `to` it has no end.
 */
export function listRange(from: unknown, to: unknown, now: number): Checked<{ from: number; to: number }> {
  const start = from === undefined ? now - LIST_DEFAULT_BACK_MS : parseInstant(from);
  const end = to === undefined ? LIST_NO_END : parseInstant(to);
  if (start === undefined || end === undefined || start >= end) return fail(RANGE_INVALID);
  return ok({ from: start, to: end });
}

export function checkDay(raw: unknown): Checked<number> {
  return typeof raw === 'number' && Number.isInteger(raw) && raw >= 0 && raw <= 6 ? ok(raw) : fail(DAY_INVALID);
}

export interface Block {
  startMin: number;
  endMin: number;
}

/** A day's blocks, sorted by start: half-hour bounds inside the day, none overlapping. */
export function checkDayBlocks(blocks: readonly { startMin: unknown; endMin: unknown }[]): Checked<Block[]> {
  if (blocks.length > DAY_MAX_BLOCKS) return fail(TOO_MANY_BLOCKS);
  const out: Block[] = [];
  for (const { startMin, endMin } of blocks) {
    if (typeof startMin !== 'number' || typeof endMin !== 'number' || !Number.isInteger(startMin) || !Number.isInteger(endMin)
      || startMin % SLOT_MIN !== 0 || endMin % SLOT_MIN !== 0) return fail(BLOCK_NOT_SLOT);
    if (startMin < 0 || startMin >= endMin || endMin > DAY_MIN) return fail(BLOCK_OUT_OF_DAY);
    out.push({ startMin, endMin });
  }
  out.sort((a, b) => a.startMin - b.startMin);
  for (let i = 1; i < out.length; i++) {
    if (out[i]!.startMin < out[i - 1]!.endMin) return fail(BLOCKS_OVERLAP);
  }
  return ok(out);
}
