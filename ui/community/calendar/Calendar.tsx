// A channel's calendar window: the availability grid and the events, as a list or a month.
import { useCallback, useMemo, useState } from 'react';
import type { ModuleContentProps } from '../../core/layout/registry';
import { useAuthStore } from '../../core/stores/authStore';
import { useChannelStore } from '../channels/channelStore';
import { AvailabilityGrid } from './AvailabilityGrid';
import { EventForm, type FormTarget } from './EventForm';
import { nextFullHour } from './formValues';
import { byStart, useEventStore, type EventMap } from './eventStore';
import { EventsList } from './EventsList';
import { useCalendarMembers, roleIn } from './memberStore';
import { MonthView } from './MonthView';
import { mayChangeEvent } from './permissions';
import type { CalendarEvent } from './records';
import { useCalendarJoin } from './use-calendar-join';
import { useNow } from './use-now';

type Tab = 'availability' | 'events';
type View = 'list' | 'month';

const NO_EVENTS: EventMap = {};

export function Calendar({ channelId }: { channelId: string }) {
  const load = useCalendarJoin(channelId);
  const now = useNow();
  const userId = useAuthStore((s) => s.user?.id ?? null);
  const channel = useChannelStore((s) => s.channels.find((c) => c.id === channelId));
  const rooms = useChannelStore((s) => (s.selectedChannelId === channelId ? s.rooms : null));
  const members = useCalendarMembers((s) => s.membersByChannel[channelId]);
  const eventMap = useEventStore((s) => s.eventsByChannel[channelId] ?? NO_EVENTS);
  const events = useMemo(() => Object.values(eventMap).sort(byStart), [eventMap]);
  const [tab, setTab] = useState<Tab>('availability');
  const [view, setView] = useState<View>('list');
  const [form, setForm] = useState<FormTarget | null>(null);

  const role = roleIn(members, userId);
  const channelRooms = useMemo(() => (rooms ?? []).filter((r) => r.channel_id === channelId), [rooms, channelId]);
  const mayChange = (e: CalendarEvent) => mayChangeEvent(e, userId, role, channel);
  const edit = (event: CalendarEvent) => setForm({ mode: 'edit', event });
  const createAt = (at: Date) => setForm({ mode: 'create', at });
  const reloadMembers = useCallback(() => void useCalendarMembers.getState().load(channelId).catch(() => {}), [channelId]);

  const eventsBody = () => {
    if (form) return <EventForm key={form.mode === 'edit' ? `edit:${form.event.id}` : `new:${form.at.getTime()}`} channelId={channelId} rooms={channelRooms} target={form} onClose={() => setForm(null)} />;
    if (!load.events.loaded) {
      if (load.events.error) return <div className="err calendar-pad" role="alert">{load.events.error}</div>;
      return <div className="muted calendar-pad">Cargando eventos…</div>;
    }
    if (view === 'month') return <MonthView events={events} now={now} userId={userId} mayChange={mayChange} onEdit={edit} onCreate={createAt} />;
    return <EventsList events={events} now={now} userId={userId} role={role} channel={channel} rooms={channelRooms} onEdit={edit} />;
  };

  return (
    <div className="calendar" data-calendar={channelId}>
      <div className="calendar-head">
        <div className="calendar-tabs" role="tablist">
          <button role="tab" aria-selected={tab === 'availability'} className={tab === 'availability' ? 'chosen' : ''} onClick={() => setTab('availability')}>
            Disponibilidad
          </button>
          <button role="tab" aria-selected={tab === 'events'} className={tab === 'events' ? 'chosen' : ''} onClick={() => setTab('events')}>
            Eventos <span className="calendar-count">{events.length}</span>
          </button>
        </div>
        {tab === 'events' && (
          <div className="calendar-actions">
            <div className="calendar-switch">
              <button className={view === 'list' ? 'chosen' : ''} aria-pressed={view === 'list'} onClick={() => setView('list')}>
                Lista
              </button>
              <button className={view === 'month' ? 'chosen' : ''} aria-pressed={view === 'month'} onClick={() => setView('month')}>
                Mes
              </button>
            </div>
            <button className="primary" onClick={() => createAt(nextFullHour(new Date()))}>
              + Nuevo evento
            </button>
          </div>
        )}
      </div>
      <div className="calendar-body">
        {tab === 'events' ? (
          eventsBody()
        ) : (
          <AvailabilityGrid
            channelId={channelId}
            userId={userId}
            members={members}
            state={load.availability}
            now={now}
            reloadMembers={reloadMembers}
            onCreateAt={(at) => {
              setTab('events');
              setView('list');
              createAt(at);
            }}
          />
        )}
      </div>
    </div>
  );
}

export function CalendarModule({ module }: ModuleContentProps) {
  if (!module.channelId) return null;
  return <Calendar channelId={module.channelId} />;
}
