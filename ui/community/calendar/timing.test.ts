import { describe, expect, it } from 'vitest';
import { event } from './testing';
import { dayLabel, durationLabel, goingText, phaseOf, remainingMinutes, sectionsOf, whenLine } from './timing';

const NOW = new Date(2026, 4, 13, 21, 0); // Wednesday 13 May 2026, 21:00
const min = (n: number) => new Date(NOW.getTime() + n * 60_000);

describe('where an event stands', () => {
  it.each([
    ['ended one minute ago', event('a', min(-61), { duration_min: 60 }), 'past'],
    ['ends right now', event('a', min(-60), { duration_min: 60 }), 'past'],
    ['started one minute ago', event('a', min(-1), { duration_min: 60 }), 'live'],
    ['starts right now', event('a', NOW, { duration_min: 30 }), 'live'],
    ['starts in one minute', event('a', min(1)), 'upcoming'],
  ])('%s', (_label, e, phase) => expect(phaseOf(e, NOW.getTime())).toBe(phase));

  it('sections: live, upcoming in start order, past most recent first', () => {
    const events = [event('later', min(120)), event('old', min(-300)), event('soon', min(10)), event('recent', min(-90)), event('now', min(-1))];
    const s = sectionsOf(events, NOW.getTime());
    expect([s.live, s.upcoming, s.past].map((l) => l.map((e) => e.id))).toEqual([['now'], ['soon', 'later'], ['recent', 'old']]);
  });

  it.each([
    ['started one minute ago, an hour long', event('a', min(-1), { duration_min: 60 }), 59],
    ['half a minute left rounds to 1', event('a', new Date(NOW.getTime() - 29.5 * 60_000), { duration_min: 30 }), 1],
    ['never below 0', event('a', min(-120), { duration_min: 60 }), 0],
  ])('remaining minutes: %s', (_label, e, left) => expect(remainingMinutes(e, NOW.getTime())).toBe(left));
});

describe('labels', () => {
  it.each([
    [30, '30m'],
    [45, '45m'],
    [60, '1h'],
    [90, '1.5h'],
    [120, '2h'],
    [180, '3h'],
    [240, '4h'],
    [100, '1.7h'],
  ])('%i minutes: %s', (m, label) => expect(durationLabel(m)).toBe(label));

  it.each([
    ['later today', new Date(2026, 4, 13, 23, 30), false, 'Hoy'],
    ['tomorrow, just after midnight', new Date(2026, 4, 14, 0, 10), false, 'Mañana'],
    ['the day after tomorrow', new Date(2026, 4, 15, 20, 0), false, 'vie, 15 may'],
    ['a past event of today shows its date', new Date(2026, 4, 13, 9, 0), true, 'mié, 13 may'],
    ['next year, across a month end', new Date(2027, 0, 1, 20, 0), false, 'vie, 1 ene'],
  ])('day: %s', (_label, when, past, text) => expect(dayLabel(when, NOW, past)).toBe(text));

  it.each([
    ['live, with its room', event('a', min(-1), { duration_min: 60 }), 'Hangar', 'En curso · 59 min restantes · Hangar'],
    ['upcoming today', event('a', new Date(2026, 4, 13, 22, 30), { duration_min: 90 }), null, 'Hoy · 22:30 · 1.5h'],
    ['upcoming tomorrow with a room', event('a', new Date(2026, 4, 14, 20, 0), { duration_min: 120 }), 'Puente', 'Mañana · 20:00 · 2h · Puente'],
    ['past, earlier today', event('a', new Date(2026, 4, 13, 10, 0), { duration_min: 30 }), null, 'mié, 13 may · 10:00 · 30m'],
  ])('card line: %s', (_label, e, room, line) => expect(whenLine(e, NOW.getTime(), room)).toBe(line));

  it.each([
    [0, '0 van'],
    [1, '1 va'],
    [2, '2 van'],
  ])('%i going: %s', (n, text) => expect(goingText(n)).toBe(text));
});
