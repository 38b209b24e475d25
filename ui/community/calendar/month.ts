// The month view's six weeks and what each day shows.
import type { CalendarEvent } from './records';
import { startOf } from './timing';

export const MONTH_NAMES = ['Enero', 'Febrero', 'Marzo', 'Abril', 'Mayo', 'Junio', 'Julio', 'Agosto', 'Septiembre', 'Octubre', 'Noviembre', 'Diciembre'];
export const DAY_NAMES = ['Lun', 'Mar', 'Mié', 'Jue', 'Vie', 'Sáb', 'Dom'];
export const LABELS_PER_DAY = 3;

/** Monday 0 … Sunday 6. */
export const weekdayOf = (d: Date) => (d.getDay() + 6) % 7;

/** 42 local midnights from the Monday on or before the first of the month. */
export function monthCells(year: number, month: number): Date[] {
  const first = new Date(year, month, 1);
  const start = 1 - weekdayOf(first);
  // Built from the calendar day, not by adding hours: a daylight-saving change keeps every cell at midnight.
  return Array.from({ length: 42 }, (_, i) => new Date(year, month, start + i));
}

export const dayKey = (d: Date) => `${d.getFullYear()}-${d.getMonth()}-${d.getDate()}`;

export const sameDay = (a: Date, b: Date) => dayKey(a) === dayKey(b);

/** Events by local day, each day in time order. */
export function eventsByDay<E extends Pick<CalendarEvent, 'starts_at'>>(events: E[]): Map<string, E[]> {
  const out = new Map<string, E[]>();
  for (const e of [...events].sort((a, b) => startOf(a) - startOf(b))) {
    const key = dayKey(new Date(startOf(e)));
    const list = out.get(key);
    if (list) list.push(e);
    else out.set(key, [e]);
  }
  return out;
}

/** The labels a day shows and how many are left for "+N más". */
export function dayLabels<E>(events: E[], max = LABELS_PER_DAY): { shown: E[]; more: number } {
  return { shown: events.slice(0, max), more: Math.max(0, events.length - max) };
}

export const moreText = (n: number) => `+${n} más`;

export function shiftMonth(year: number, month: number, by: number): { year: number; month: number } {
  const d = new Date(year, month + by, 1);
  return { year: d.getFullYear(), month: d.getMonth() };
}
