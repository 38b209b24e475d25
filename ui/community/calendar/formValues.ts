// The event form's values, what it starts with, and the bodies it sends.
import { DEFAULT_COLOUR, EVENT_COLOURS } from './colours';
import type { CalendarEvent } from './records';

export interface FormValues {
  title: string;
  description: string;
  /** yyyy-mm-dd, local. */
  date: string;
  /** hh:mm, local. */
  time: string;
  durationMin: number;
  roomId: string | null;
  color: string;
}

export interface EventChanges {
  title: string;
  description: string | null;
  startsAt: string;
  durationMin: number;
  roomId: string | null;
  color: string;
}

export const MISSING_TEXT = 'Faltan campos obligatorios';
export const SAVE_FAILED_TEXT = 'No se pudo guardar';
export const DEFAULT_DURATION = 60;

const two = (n: number) => String(n).padStart(2, '0');
export const dateInput = (d: Date) => `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}`;
export const timeInput = (d: Date) => `${two(d.getHours())}:${two(d.getMinutes())}`;

/** The full hour after now. */
export function nextFullHour(now: Date): Date {
  return new Date(now.getFullYear(), now.getMonth(), now.getDate(), now.getHours() + 1, 0);
}

export function newEventValues(at: Date): FormValues {
  return { title: '', description: '', date: dateInput(at), time: timeInput(at), durationMin: DEFAULT_DURATION, roomId: null, color: DEFAULT_COLOUR };
}

export function editValues(e: CalendarEvent): FormValues {
  const at = new Date(e.starts_at);
  return {
    title: e.title,
    description: e.description ?? '',
    date: dateInput(at),
    time: timeInput(at),
    durationMin: e.duration_min,
    roomId: e.room_id,
    color: EVENT_COLOURS.some((c) => c.key === e.color) ? e.color : DEFAULT_COLOUR,
  };
}

/** Whether the submit button can be pressed: the title, date and time are filled in. */
export const formFilled = (v: FormValues) => v.title !== '' && v.date !== '' && v.time !== '';

/** The local date and time as one instant, or null when they do not make one. */
export function startInstant(date: string, time: string): string | null {
  const d = /^(\d{4})-(\d{2})-(\d{2})$/.exec(date);
  const t = /^(\d{2}):(\d{2})$/.exec(time);
  if (!d || !t) return null;
  const [y, mo, da, h, mi] = [+d[1], +d[2] - 1, +d[3], +t[1], +t[2]];
  const at = new Date(y, mo, da, h, mi);
  // 2026-02-31 would roll into March: refuse it rather than save another day.
  if (at.getFullYear() !== y || at.getMonth() !== mo || at.getDate() !== da || h > 23 || mi > 59) return null;
  return at.toISOString();
}

/** The changes to send, or the text to show instead. */
export function formChanges(v: FormValues): { changes: EventChanges } | { error: string } {
  const title = v.title.trim();
  const startsAt = startInstant(v.date, v.time);
  if (!title || !startsAt) return { error: MISSING_TEXT };
  const description = v.description.trim();
  return {
    changes: {
      title,
      description: description || null,
      startsAt,
      durationMin: v.durationMin,
      roomId: v.roomId,
      color: v.color,
    },
  };
}
