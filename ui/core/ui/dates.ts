// Dates and times as Argentine Spanish writes them: 15/12/2026, 00:23 (day first, 24-hour clock).
const dateTime = new Intl.DateTimeFormat('es-AR', { day: '2-digit', month: '2-digit', year: 'numeric', hour: '2-digit', minute: '2-digit', hourCycle: 'h23' });

/** A moment in the user's time zone; "—" for a value that is not a date. */
export function formatDateTime(when: Date | number): string {
  const d = typeof when === 'number' ? new Date(when) : when;
  return Number.isNaN(d.getTime()) ? '—' : dateTime.format(d);
}

const clock = new Intl.DateTimeFormat('es-AR', { hour: '2-digit', minute: '2-digit', hourCycle: 'h23' });
const shortDay = new Intl.DateTimeFormat('es-AR', { weekday: 'short', day: 'numeric', month: 'short' });

/** The time of day on the 24-hour clock: 20:05; "—" for a value that is not a date. */
export function formatTime(when: Date | number): string {
  const d = typeof when === 'number' ? new Date(when) : when;
  return Number.isNaN(d.getTime()) ? '—' : clock.format(d);
}

/** Short weekday, day and short month: "sáb, 12 dic"; "—" for a value that is not a date. */
export function formatShortDay(when: Date | number): string {
  const d = typeof when === 'number' ? new Date(when) : when;
  return Number.isNaN(d.getTime()) ? '—' : shortDay.format(d);
}
