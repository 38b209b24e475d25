// Creating or editing an event. The list changes when the service announces the result, not here.
import { useState, type FormEvent } from 'react';
import { apiErrorText } from '../../core/api/client';
import type { Room } from '../../core/api/types';
import { EVENT_COLOURS } from './colours';
import { SAVE_FAILED_TEXT, editValues, formChanges, formFilled, newEventValues, type FormValues } from './formValues';
import { useEventStore } from './eventStore';
import { MAX_DESCRIPTION, MAX_TITLE, type CalendarEvent } from './records';
import { DURATIONS, durationLabel } from './timing';

export const GONE_ROOM_TEXT = '(sala eliminada)';

export type FormTarget = { mode: 'create'; at: Date } | { mode: 'edit'; event: CalendarEvent };

export interface EventFormProps {
  channelId: string;
  rooms: Room[];
  target: FormTarget;
  onClose(): void;
}

export function EventForm({ channelId, rooms, target, onClose }: EventFormProps) {
  const [values, setValues] = useState<FormValues>(() => (target.mode === 'edit' ? editValues(target.event) : newEventValues(target.at)));
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const edit = target.mode === 'edit';
  const change = (c: Partial<FormValues>) => setValues((v) => ({ ...v, ...c }));
  // An event's own length stays choosable even when it is not one of the offered ones.
  const durations: number[] = DURATIONS.includes(values.durationMin as (typeof DURATIONS)[number]) ? [...DURATIONS] : [...DURATIONS, values.durationMin].sort((a, b) => a - b);

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (saving) return;
    const result = formChanges(values);
    if ('error' in result) return setError(result.error);
    setError(null);
    setSaving(true);
    try {
      const store = useEventStore.getState();
      if (target.mode === 'edit') await store.save(target.event.id, result.changes);
      else await store.create(channelId, result.changes);
      onClose();
    } catch (err) {
      setError(apiErrorText(err, SAVE_FAILED_TEXT));
      setSaving(false);
    }
  };

  return (
    <form className="calendar-form" onSubmit={(e) => void submit(e)} noValidate>
      <div className="calendar-form-head">
        <h3>{edit ? 'Editar evento' : 'Nuevo evento'}</h3>
        <button type="button" className="ghost" onClick={onClose}>
          Cancelar
        </button>
      </div>
      <input aria-label="Título del evento" placeholder="Título del evento" maxLength={MAX_TITLE} value={values.title} onChange={(e) => change({ title: e.target.value })} autoFocus />
      <textarea
        aria-label="Descripción (opcional)"
        placeholder="Descripción (opcional)"
        maxLength={MAX_DESCRIPTION}
        rows={3}
        value={values.description}
        onChange={(e) => change({ description: e.target.value })}
      />
      <div className="calendar-form-row">
        <input type="date" aria-label="Fecha" value={values.date} onChange={(e) => change({ date: e.target.value })} />
        <input type="time" aria-label="Hora" value={values.time} onChange={(e) => change({ time: e.target.value })} />
      </div>
      <div className="calendar-form-row">
        <label>
          Duración
          <select value={values.durationMin} onChange={(e) => change({ durationMin: Number(e.target.value) })}>
            {durations.map((d) => (
              <option key={d} value={d}>
                {durationLabel(d)}
              </option>
            ))}
          </select>
        </label>
        <label>
          Sala
          <select value={values.roomId ?? ''} onChange={(e) => change({ roomId: e.target.value || null })}>
            <option value="">— Sin sala asociada —</option>
            {rooms.map((r) => (
              <option key={r.id} value={r.id}>
                {r.name}
              </option>
            ))}
            {/* The event keeps its room when the channel no longer lists it, until the user picks another. */}
            {values.roomId && !rooms.some((r) => r.id === values.roomId) && <option value={values.roomId}>{GONE_ROOM_TEXT}</option>}
          </select>
        </label>
      </div>
      <div className="calendar-form-colours" role="radiogroup" aria-label="Color">
        <span className="muted">Color</span>
        {EVENT_COLOURS.map((c) => (
          <button
            key={c.key}
            type="button"
            role="radio"
            aria-checked={values.color === c.key}
            aria-label={c.label}
            title={c.label}
            className={values.color === c.key ? 'calendar-swatch chosen' : 'calendar-swatch'}
            style={{ background: c.value }}
            onClick={() => change({ color: c.key })}
          />
        ))}
      </div>
      {error && (
        <div className="err" role="alert">
          {error}
        </div>
      )}
      <div className="calendar-form-foot">
        <button type="submit" className="primary" disabled={saving || !formFilled(values)}>
          {saving ? 'Guardando…' : edit ? 'Guardar cambios' : 'Crear evento'}
        </button>
      </div>
    </form>
  );
}
