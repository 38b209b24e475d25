import { describe, expect, it } from 'vitest';
import { blocksToSlots, minuteLabel, nextOccurrence, paintModeAt, paintSlot, slotRange, slotsToBlocks, SLOTS_PER_DAY } from './slots';

const day = (...ranges: [number, number][]) => {
  const slots = new Array<boolean>(SLOTS_PER_DAY).fill(false);
  for (const [from, to] of ranges) for (let s = from; s < to; s++) slots[s] = true;
  return slots;
};

describe('slots and blocks', () => {
  it.each([
    ['10:00–12:00 and 13:00–13:30', day([20, 24], [26, 27]), [{ startMin: 600, endMin: 720 }, { startMin: 780, endMin: 810 }]],
    ['nothing', day(), []],
    ['the whole day', day([0, 48]), [{ startMin: 0, endMin: 1440 }]],
    ['the first and the last slot', day([0, 1], [47, 48]), [{ startMin: 0, endMin: 30 }, { startMin: 1410, endMin: 1440 }]],
  ])('%s', (_label, slots, blocks) => {
    expect(slotsToBlocks(slots)).toEqual(blocks);
    expect(blocksToSlots(blocks)).toEqual(slots);
  });

  it('painting: the first slot chooses the mode; a slot already as wanted is left as it is', () => {
    const slots = day([20, 22]);
    expect(paintModeAt(slots, 20)).toBe('remove');
    expect(paintModeAt(slots, 19)).toBe('add');
    expect(paintSlot(slots, 21, 'add')).toBe(slots);
    expect(slotsToBlocks(paintSlot(slots, 22, 'add'))).toEqual([{ startMin: 600, endMin: 690 }]);
    expect(paintSlot(slots, 48, 'add')).toBe(slots);
  });

  it.each([
    [0, '00:00'],
    [630, '10:30'],
    [1440, '24:00'],
  ])('minute %i is %s', (m, label) => expect(minuteLabel(m)).toBe(label));

  it('a slot range runs to the next half hour', () => expect([slotRange(20), slotRange(47)]).toEqual(['10:00–10:30', '23:30–24:00']));
});

describe('the next occurrence of a weekday and time', () => {
  const NOW = new Date(2026, 4, 13, 21, 0); // a Wednesday (2)
  it.each([
    ['today, the time has passed: next week', 2, 20 * 60, new Date(2026, 4, 20, 20, 0)],
    ['today, the time is now: next week', 2, 21 * 60, new Date(2026, 4, 20, 21, 0)],
    ['today, still ahead: today', 2, 21 * 60 + 30, new Date(2026, 4, 13, 21, 30)],
    ['tomorrow', 3, 9 * 60, new Date(2026, 4, 14, 9, 0)],
    ['Monday: the coming one', 0, 10 * 60, new Date(2026, 4, 18, 10, 0)],
    ['Sunday, across a month end', 6, 23 * 60 + 30, new Date(2026, 4, 17, 23, 30)],
  ])('%s', (_label, weekday, minute, expected) => expect(nextOccurrence(weekday, minute, NOW)).toEqual(expected));

  it('across a month end, next week', () => expect(nextOccurrence(4, 8 * 60, new Date(2026, 4, 29, 9, 0))).toEqual(new Date(2026, 5, 5, 8, 0)));
});
