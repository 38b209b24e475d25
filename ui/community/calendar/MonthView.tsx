// Six weeks from the Monday on or before the first: each day's first events and how many more.
import { useMemo, useState } from 'react';
import { formatTime } from '../../core/ui/dates';
import { colourOf } from './colours';
import { DAY_NAMES, MONTH_NAMES, dayKey, dayLabels, eventsByDay, monthCells, moreText, sameDay, shiftMonth } from './month';
import type { CalendarEvent } from './records';

export const NEW_EVENT_HOUR = 20;

export interface MonthViewProps {
  events: CalendarEvent[];
  now: number;
  userId: string | null;
  mayChange(event: CalendarEvent): boolean;
  onEdit(event: CalendarEvent): void;
  onCreate(at: Date): void;
}

export function MonthView({ events, now, userId, mayChange, onEdit, onCreate }: MonthViewProps) {
  const today = new Date(now);
  const [shown, setShown] = useState(() => ({ year: today.getFullYear(), month: today.getMonth() }));
  const cells = useMemo(() => monthCells(shown.year, shown.month), [shown]);
  const byDay = useMemo(() => eventsByDay(events), [events]);
  const move = (by: number) => setShown((s) => shiftMonth(s.year, s.month, by));

  return (
    <div className="calendar-month">
      <div className="calendar-month-head">
        <button className="ghost" title="Mes anterior" aria-label="Mes anterior" onClick={() => move(-1)}>
          ‹
        </button>
        <div className="calendar-month-title">
          {MONTH_NAMES[shown.month]} {shown.year}
        </div>
        <button className="ghost" title="Mes siguiente" aria-label="Mes siguiente" onClick={() => move(1)}>
          ›
        </button>
        <button onClick={() => setShown({ year: today.getFullYear(), month: today.getMonth() })}>Hoy</button>
      </div>
      <div className="calendar-month-grid">
        {DAY_NAMES.map((d) => (
          <div key={d} className="calendar-month-dayname">
            {d}
          </div>
        ))}
        {cells.map((day) => {
          const { shown: labels, more } = dayLabels(byDay.get(dayKey(day)) ?? []);
          const other = day.getMonth() !== shown.month;
          const at = new Date(day.getFullYear(), day.getMonth(), day.getDate(), NEW_EVENT_HOUR, 0);
          return (
            <div
              key={dayKey(day)}
              className={`calendar-month-day${other ? ' other' : ''}`}
              data-calendar-day={dayKey(day)}
              onClick={() => onCreate(at)}
            >
              <span className={sameDay(day, today) ? 'calendar-month-num today' : 'calendar-month-num'}>{day.getDate()}</span>
              {labels.map((e) => {
                const time = formatTime(new Date(e.starts_at));
                return (
                  <button
                    key={e.id}
                    className="calendar-month-label"
                    style={{ borderLeftColor: colourOf(e.color).value }}
                    title={`${e.title} · ${time}${e.creator_id === userId ? ' (tuyo)' : ''}`}
                    onClick={(ev) => {
                      // A label is not the day: it never opens a new event there.
                      ev.stopPropagation();
                      if (mayChange(e)) onEdit(e);
                    }}
                  >
                    {time} {e.title}
                  </button>
                );
              })}
              {more > 0 && <span className="calendar-month-more">{moreText(more)}</span>}
            </div>
          );
        })}
      </div>
    </div>
  );
}
