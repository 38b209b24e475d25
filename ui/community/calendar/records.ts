// Event, answer and availability records as the service sends them, and the checks that keep junk
// out of the stores: a record that fails is dropped whole, never half-filed.

export type RsvpStatus = 'going' | 'maybe' | 'declined';
export const RSVP_STATUSES: readonly RsvpStatus[] = ['going', 'maybe', 'declined'];

export interface CalendarEvent {
  id: string;
  channel_id: string;
  creator_id: string;
  title: string;
  description: string | null;
  starts_at: string;
  duration_min: number;
  room_id: string | null;
  color: string;
}

export interface Rsvp {
  event_id: string;
  user_id: string;
  status: RsvpStatus;
}

export interface Block {
  startMin: number;
  endMin: number;
}

export interface AvailabilityRow extends Block {
  userId: string;
  dayOfWeek: number;
}

export const MAX_TITLE = 140;
export const MAX_DESCRIPTION = 2000;
export const DAY_MINUTES = 24 * 60;

const text = (v: unknown): v is string => typeof v === 'string' && v !== '';

export function readEvent(v: unknown): CalendarEvent | null {
  const r = v as Partial<CalendarEvent> | null;
  if (!r || typeof r !== 'object') return null;
  if (!text(r.id) || !text(r.channel_id) || typeof r.title !== 'string') return null;
  if (typeof r.starts_at !== 'string' || Number.isNaN(Date.parse(r.starts_at))) return null;
  if (typeof r.duration_min !== 'number' || !Number.isFinite(r.duration_min) || r.duration_min < 0) return null;
  return {
    id: r.id,
    channel_id: r.channel_id,
    creator_id: typeof r.creator_id === 'string' ? r.creator_id : '',
    title: r.title,
    description: typeof r.description === 'string' ? r.description : null,
    starts_at: r.starts_at,
    duration_min: r.duration_min,
    room_id: text(r.room_id) ? r.room_id : null,
    color: typeof r.color === 'string' ? r.color : '',
  };
}

export function readRsvp(v: unknown): Rsvp | null {
  const r = v as Partial<Rsvp> | null;
  if (!r || typeof r !== 'object' || !text(r.event_id) || !text(r.user_id)) return null;
  if (!RSVP_STATUSES.includes(r.status as RsvpStatus)) return null;
  return { event_id: r.event_id, user_id: r.user_id, status: r.status as RsvpStatus };
}

export const isDay = (d: unknown): d is number => typeof d === 'number' && Number.isInteger(d) && d >= 0 && d <= 6;

/** Half-hour aligned, inside one day, and not empty. */
export function isBlock(v: unknown): v is Block {
  const b = v as Partial<Block> | null;
  return (
    !!b &&
    typeof b === 'object' &&
    Number.isInteger(b.startMin) &&
    Number.isInteger(b.endMin) &&
    (b.startMin as number) % 30 === 0 &&
    (b.endMin as number) % 30 === 0 &&
    (b.startMin as number) >= 0 &&
    (b.endMin as number) <= DAY_MINUTES &&
    (b.startMin as number) < (b.endMin as number)
  );
}

/** A day's list of blocks, or null when any of them is not one. */
export function readBlocks(v: unknown): Block[] | null {
  if (!Array.isArray(v) || !v.every(isBlock)) return null;
  return v.map((b) => ({ startMin: b.startMin, endMin: b.endMin }));
}

export function readAvailabilityRow(v: unknown): AvailabilityRow | null {
  const r = v as Partial<AvailabilityRow> | null;
  if (!r || typeof r !== 'object' || !text(r.userId) || !isDay(r.dayOfWeek) || !isBlock(v)) return null;
  return { userId: r.userId, dayOfWeek: r.dayOfWeek, startMin: v.startMin, endMin: v.endMin };
}

/** Keeps what can be read; says how much could not. */
export function readAll<T>(list: unknown, read: (v: unknown) => T | null, what: string): T[] {
  if (!Array.isArray(list)) return [];
  const out: T[] = [];
  for (const item of list) {
    const r = read(item);
    if (r) out.push(r);
  }
  if (out.length !== list.length) console.warn(`[calendar] ${list.length - out.length} unreadable ${what} dropped`);
  return out;
}
