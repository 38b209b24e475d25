import { describe, expect, it } from 'vitest';
import { dayLabels, eventsByDay, dayKey, monthCells, moreText, shiftMonth, weekdayOf } from './month';
import { event } from './testing';

const ymd = (d: Date) => [d.getFullYear(), d.getMonth() + 1, d.getDate()];

describe('the month grid', () => {
  it.each([
    ['a month starting on a Friday (May 2026)', 2026, 4, [2026, 4, 27], [2026, 6, 7]],
    ['a month starting on a Monday (June 2026)', 2026, 5, [2026, 6, 1], [2026, 7, 12]],
    ['a month starting on a Sunday (March 2026)', 2026, 2, [2026, 2, 23], [2026, 4, 5]],
    ['February of a leap year (2028)', 2028, 1, [2028, 1, 31], [2028, 3, 12]],
  ])('%s: 42 days from the Monday on or before the first', (_label, year, month, first, last) => {
    const cells = monthCells(year, month);
    expect(cells).toHaveLength(42);
    expect(ymd(cells[0])).toEqual(first);
    expect(ymd(cells[41])).toEqual(last);
    expect(weekdayOf(cells[0])).toBe(0);
    expect(cells.every((d, i) => i === 0 || (d.getTime() - cells[i - 1].getTime()) / 3_600_000 >= 23)).toBe(true);
    expect(cells.every((d) => d.getHours() === 0)).toBe(true);
  });

  it('a day with five events shows three, in time order, and "+2 más"', () => {
    const day = (h: number, id: string) => event(id, new Date(2026, 4, 13, h, 0));
    const byDay = eventsByDay([day(22, 'e'), day(9, 'a'), day(18, 'c'), day(12, 'b'), day(20, 'd'), event('x', new Date(2026, 4, 14, 1, 0))]);
    const { shown, more } = dayLabels(byDay.get(dayKey(new Date(2026, 4, 13)))!);
    expect(shown.map((e) => e.id)).toEqual(['a', 'b', 'c']);
    expect(moreText(more)).toBe('+2 más');
    expect(dayLabels(byDay.get(dayKey(new Date(2026, 4, 14)))!)).toEqual({ shown: [expect.objectContaining({ id: 'x' })], more: 0 });
  });

  it.each([
    [2026, 0, -1, { year: 2025, month: 11 }],
    [2026, 11, 1, { year: 2027, month: 0 }],
    [2026, 4, 1, { year: 2026, month: 5 }],
  ])('moving from %i/%i by %i', (y, m, by, to) => expect(shiftMonth(y, m, by)).toEqual(to));
});
