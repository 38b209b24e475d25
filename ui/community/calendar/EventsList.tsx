// The channel's events by where they stand: live now, coming, and gone (newest first).
import type { Channel, ChannelRole, Room } from '../../core/api/types';
import { EventCard } from './EventCard';
import { mayChangeEvent } from './permissions';
import type { CalendarEvent } from './records';
import { sectionsOf } from './timing';

export interface EventsListProps {
  events: CalendarEvent[];
  now: number;
  userId: string | null;
  role: ChannelRole;
  channel: Channel | undefined;
  rooms: Room[];
  onEdit(event: CalendarEvent): void;
}

export function EventsList({ events, now, userId, role, channel, rooms, onEdit }: EventsListProps) {
  if (events.length === 0) {
    return (
      <div className="calendar-empty">
        <div>Todavía no hay eventos.</div>
        <div className="muted">Creá uno para coordinar la próxima sesión.</div>
      </div>
    );
  }
  const { live, upcoming, past } = sectionsOf(events, now);
  const roomName = (id: string | null) => (id ? rooms.find((r) => r.id === id)?.name ?? null : null);
  const card = (e: CalendarEvent) => (
    <EventCard key={e.id} event={e} now={now} userId={userId} roomName={roomName(e.room_id)} mayChange={mayChangeEvent(e, userId, role, channel)} onEdit={onEdit} />
  );
  return (
    <div className="calendar-list">
      {live.length > 0 && (
        <section className="calendar-section calendar-section-live" data-calendar-section="live">
          <h4>AHORA</h4>
          {live.map(card)}
        </section>
      )}
      {upcoming.length > 0 && (
        <section className="calendar-section" data-calendar-section="upcoming">
          <h4>Próximos</h4>
          {upcoming.map(card)}
        </section>
      )}
      {past.length > 0 && (
        <section className="calendar-section calendar-section-past" data-calendar-section="past">
          <h4>Pasados</h4>
          {past.map(card)}
        </section>
      )}
    </div>
  );
}
