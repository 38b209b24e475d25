import { describe, expect, it } from 'vitest';
import { editValues, formChanges, formFilled, MISSING_TEXT, newEventValues, nextFullHour, startInstant } from './formValues';
import { event } from './testing';

describe('the event form', () => {
  it.each([
    ['in the middle of an hour', new Date(2026, 4, 13, 21, 17), new Date(2026, 4, 13, 22, 0)],
    ['on the hour', new Date(2026, 4, 13, 21, 0), new Date(2026, 4, 13, 22, 0)],
    ['late at night: the next day', new Date(2026, 4, 31, 23, 40), new Date(2026, 5, 1, 0, 0)],
  ])('a new event starts at the next full hour: %s', (_label, now, at) => expect(nextFullHour(now)).toEqual(at));

  it('a new event starts with an hour, no room and amber', () => {
    expect(newEventValues(new Date(2026, 4, 13, 20, 0))).toEqual({ title: '', description: '', date: '2026-05-13', time: '20:00', durationMin: 60, roomId: null, color: 'amber' });
  });

  it('editing starts from the event; an unknown colour becomes amber', () => {
    const e = event('a', new Date(2026, 4, 13, 9, 5), { title: 'Op', description: 'Traer munición', duration_min: 90, room_id: 'r1', color: 'teal' });
    expect(editValues(e)).toEqual({ title: 'Op', description: 'Traer munición', date: '2026-05-13', time: '09:05', durationMin: 90, roomId: 'r1', color: 'amber' });
  });

  it('the changes: trimmed title, empty description as null, the local time as an instant', () => {
    const v = { ...newEventValues(new Date(2026, 4, 13, 20, 0)), title: '  Patrulla  ', description: '   ', roomId: 'r2', color: 'sky' };
    expect(formChanges(v)).toEqual({
      changes: { title: 'Patrulla', description: null, startsAt: new Date(2026, 4, 13, 20, 0).toISOString(), durationMin: 60, roomId: 'r2', color: 'sky' },
    });
    expect(formChanges({ ...v, description: ' Traer munición \n' })).toMatchObject({ changes: { description: 'Traer munición' } });
  });

  it.each([
    ['a blank title', { title: '   ' }],
    ['no date', { date: '' }],
    ['no time', { time: '' }],
    ['a day the month does not have', { date: '2026-02-31' }],
    ['an hour past 23', { time: '24:30' }],
    ['a date in another form', { date: '13/05/2026' }],
  ])('%s: the missing fields text, nothing sent', (_label, change) => {
    expect(formChanges({ ...newEventValues(new Date(2026, 4, 13, 20, 0)), title: 'Op', ...change })).toEqual({ error: MISSING_TEXT });
  });

  it('the button waits for a title, a date and a time', () => {
    const v = { ...newEventValues(new Date(2026, 4, 13, 20, 0)), title: 'Op' };
    expect([formFilled(v), formFilled({ ...v, title: '' }), formFilled({ ...v, date: '' }), formFilled({ ...v, time: '' })]).toEqual([true, false, false, false]);
    expect(startInstant('2026-05-13', '20:00')).toBe(new Date(2026, 4, 13, 20, 0).toISOString());
  });
});
