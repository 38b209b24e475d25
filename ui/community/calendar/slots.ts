// A day of availability as 48 half-hour slots, and back to the blocks the service keeps.
import type { Block } from './records';
import { weekdayOf } from './month';

export const SLOT_MIN = 30;
export const SLOTS_PER_DAY = 48;

export function blocksToSlots(blocks: Block[]): boolean[] {
  const slots = new Array<boolean>(SLOTS_PER_DAY).fill(false);
  for (const b of blocks) for (let s = b.startMin / SLOT_MIN; s < b.endMin / SLOT_MIN && s < SLOTS_PER_DAY; s++) slots[s] = true;
  return slots;
}

/** Each run of set slots is one block, from its first slot's start to its last slot's end. */
export function slotsToBlocks(slots: boolean[]): Block[] {
  const out: Block[] = [];
  let start = -1;
  for (let s = 0; s <= slots.length; s++) {
    if (s < slots.length && slots[s]) {
      if (start < 0) start = s;
    } else if (start >= 0) {
      out.push({ startMin: start * SLOT_MIN, endMin: s * SLOT_MIN });
      start = -1;
    }
  }
  return out;
}

const two = (n: number) => String(n).padStart(2, '0');

/** "10:30" for minute 630; minute 1440 is "24:00". */
export const minuteLabel = (min: number) => `${two(Math.floor(min / 60))}:${two(min % 60)}`;

export const slotRange = (slot: number) => `${minuteLabel(slot * SLOT_MIN)}–${minuteLabel((slot + 1) * SLOT_MIN)}`;

export const HOUR_LABELS = Array.from({ length: 24 }, (_, h) => two(h));

/**
 * The next time a weekday (Monday 0) shows that minute of the day: today only while it is still
 * ahead, otherwise a week later.
 */
export function nextOccurrence(day: number, minute: number, now: Date): Date {
  const ahead = (day - weekdayOf(now) + 7) % 7;
  const at = new Date(now.getFullYear(), now.getMonth(), now.getDate() + ahead, Math.floor(minute / 60), minute % 60);
  if (at.getTime() <= now.getTime()) return new Date(now.getFullYear(), now.getMonth(), now.getDate() + ahead + 7, Math.floor(minute / 60), minute % 60);
  return at;
}

export type PaintMode = 'add' | 'remove';

/** Pressing on a set slot removes, on a free one adds. */
export const paintModeAt = (slots: boolean[], slot: number): PaintMode => (slots[slot] ? 'remove' : 'add');

export function paintSlot(slots: boolean[], slot: number, mode: PaintMode): boolean[] {
  if (slot < 0 || slot >= slots.length || slots[slot] === (mode === 'add')) return slots;
  const next = [...slots];
  next[slot] = mode === 'add';
  return next;
}
