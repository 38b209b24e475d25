// Dates and times as Argentine Spanish writes them: 15/12/2026, 00:23 (day first, 24-hour clock).
const dateTime = new Intl.DateTimeFormat('es-AR', { day: '2-digit', month: '2-digit', year: 'numeric', hour: '2-digit', minute: '2-digit', hourCycle: 'h23' });

/** A moment in the user's time zone; "—" for a value that is not a date. */
export function formatDateTime(when: Date | number): string {
  const d = typeof when === 'number' ? new Date(when) : when;
  return Number.isNaN(d.getTime()) ? '—' : dateTime.format(d);
}
