// Where an event stands against the clock, and the words its card uses for when it happens.
import { formatShortDay, formatTime } from '../../core/ui/dates';
import type { CalendarEvent } from './records';

export type Phase = 'live' | 'upcoming' | 'past';

const MINUTE = 60_000;

export const startOf = (e: Pick<CalendarEvent, 'starts_at'>) => Date.parse(e.starts_at);
export const endOf = (e: Pick<CalendarEvent, 'starts_at' | 'duration_min'>) => startOf(e) + e.duration_min * MINUTE;

/** Live from its start (included) to its end (excluded). */
export function phaseOf(e: Pick<CalendarEvent, 'starts_at' | 'duration_min'>, now: number): Phase {
  if (now < startOf(e)) return 'upcoming';
  return now < endOf(e) ? 'live' : 'past';
}

export interface Sections<E> {
  live: E[];
  upcoming: E[];
  /** Most recent first. */
  past: E[];
}

export function sectionsOf<E extends Pick<CalendarEvent, 'starts_at' | 'duration_min'>>(events: E[], now: number): Sections<E> {
  const sorted = [...events].sort((a, b) => startOf(a) - startOf(b));
  const out: Sections<E> = { live: [], upcoming: [], past: [] };
  for (const e of sorted) out[phaseOf(e, now)].push(e);
  out.past.reverse();
  return out;
}

export const remainingMinutes = (e: Pick<CalendarEvent, 'starts_at' | 'duration_min'>, now: number) =>
  Math.max(0, Math.round((endOf(e) - now) / MINUTE));

export const DURATIONS = [30, 60, 90, 120, 180, 240] as const;

/** 30m, 1h, 1.5h, 2h. */
export function durationLabel(min: number): string {
  if (min < 60) return `${min}m`;
  const hours = min / 60;
  return `${Number.isInteger(hours) ? hours : hours.toFixed(1)}h`;
}

const dayNumber = (d: Date) => Math.round(Date.UTC(d.getFullYear(), d.getMonth(), d.getDate()) / 86_400_000);

/** "Hoy", "Mañana" or "sáb, 12 dic"; a past event always shows its date. */
export function dayLabel(when: Date, now: Date, past = false): string {
  if (!past) {
    const days = dayNumber(when) - dayNumber(now);
    if (days === 0) return 'Hoy';
    if (days === 1) return 'Mañana';
  }
  return formatShortDay(when);
}

/** The card's second line; the room name is added by whoever knows the rooms. */
export function whenLine(e: Pick<CalendarEvent, 'starts_at' | 'duration_min'>, now: number, roomName?: string | null): string {
  const phase = phaseOf(e, now);
  const start = new Date(startOf(e));
  const line =
    phase === 'live'
      ? `En curso · ${remainingMinutes(e, now)} min restantes`
      : `${dayLabel(start, new Date(now), phase === 'past')} · ${formatTime(start)} · ${durationLabel(e.duration_min)}`;
  return roomName ? `${line} · ${roomName}` : line;
}

export const goingText = (n: number) => `${n} ${n === 1 ? 'va' : 'van'}`;
