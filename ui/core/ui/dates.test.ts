import { describe, expect, it } from 'vitest';
import { formatDateTime, formatShortDay, formatTime } from './dates';

describe('date and time', () => {
  it.each([
    ['day before month, midnight as 00', new Date(2026, 11, 15, 0, 23, 46), '15/12/2026, 00:23'],
    ['leading zeros, afternoon on the 24-hour clock', new Date(2026, 0, 5, 13, 7), '05/01/2026, 13:07'],
    ['from milliseconds', new Date(2026, 6, 31, 23, 59, 59).getTime(), '31/07/2026, 23:59'],
    ['not a date', Number.NaN, '—'],
  ])('%s', (_label, when, expected) => expect(formatDateTime(when)).toBe(expected));
});

describe('time of day and short day', () => {
  it.each([
    ['evening with leading zero minutes', new Date(2026, 11, 12, 20, 5), '20:05', 'sáb, 12 dic'],
    ['midnight as 00', new Date(2026, 0, 1, 0, 0), '00:00', 'jue, 1 ene'],
    ['not a date', Number.NaN, '—', '—'],
  ])('%s', (_label, when, time, day) => {
    expect(formatTime(when)).toBe(time);
    expect(formatShortDay(when)).toBe(day);
  });
});
