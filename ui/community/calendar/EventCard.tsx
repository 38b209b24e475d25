// One event in the list: its colour, title, when, the answers and, for who may, edit and delete.
import { useState } from 'react';
import { apiErrorText } from '../../core/api/client';
import { confirmInApp } from '../../core/ui/confirm';
import { colourOf } from './colours';
import { SAVE_FAILED_TEXT } from './formValues';
import { useEventStore, type AnswerMap } from './eventStore';
import type { CalendarEvent, RsvpStatus } from './records';
import { goingText, phaseOf, whenLine } from './timing';

export const DELETE_QUESTION = '¿Eliminar este evento?';
export const DELETE_FAILED_TEXT = 'No se pudo eliminar';

const ANSWERS: { status: RsvpStatus; label: string }[] = [
  { status: 'going', label: 'Voy' },
  { status: 'maybe', label: 'Tal vez' },
  { status: 'declined', label: 'No voy' },
];

const EMPTY: AnswerMap = {};

export interface EventCardProps {
  event: CalendarEvent;
  now: number;
  userId: string | null;
  roomName: string | null;
  mayChange: boolean;
  onEdit(event: CalendarEvent): void;
}

export function EventCard({ event, now, userId, roomName, mayChange, onEdit }: EventCardProps) {
  const answers = useEventStore((s) => s.rsvpsByEvent[event.id] ?? EMPTY);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const mine = userId ? answers[userId]?.status ?? null : null;
  const going = Object.values(answers).filter((a) => a.status === 'going').length;
  const phase = phaseOf(event, now);

  const answer = async (status: RsvpStatus) => {
    setError(null);
    try {
      await useEventStore.getState().answer(event.id, status);
    } catch (e) {
      setError(apiErrorText(e, SAVE_FAILED_TEXT));
    }
  };
  const remove = async () => {
    if (!(await confirmInApp(DELETE_QUESTION, 'Eliminar'))) return;
    setError(null);
    setBusy(true);
    try {
      await useEventStore.getState().remove(event.id);
    } catch (e) {
      setError(apiErrorText(e, DELETE_FAILED_TEXT));
    } finally {
      setBusy(false);
    }
  };

  return (
    <div className={`calendar-card calendar-${phase}`} data-calendar-event={event.id}>
      <span className="calendar-card-bar" style={{ background: colourOf(event.color).value }} />
      <div className="calendar-card-main">
        <div className="calendar-card-title">{event.title}</div>
        <div className="calendar-card-when muted">{whenLine(event, now, roomName)}</div>
        {event.description && <div className="calendar-card-description">{event.description}</div>}
        <div className="calendar-card-actions">
          {ANSWERS.map((a) => (
            <button key={a.status} className={mine === a.status ? 'calendar-answer chosen' : 'calendar-answer'} aria-pressed={mine === a.status} onClick={() => void answer(a.status)}>
              {a.label}
            </button>
          ))}
          <span className="calendar-going muted">{goingText(going)}</span>
          {mayChange && (
            <span className="calendar-card-manage">
              <button className="ghost" onClick={() => onEdit(event)}>
                Editar
              </button>
              <button className="ghost" disabled={busy} onClick={() => void remove()}>
                Eliminar
              </button>
            </span>
          )}
        </div>
        {error && (
          <div className="err" role="alert">
            {error}
          </div>
        )}
      </div>
    </div>
  );
}
