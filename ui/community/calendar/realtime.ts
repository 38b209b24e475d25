// The service's calendar notices, filed in the stores; an unreadable one is dropped with a warning.
import { registerRealtimeListeners } from '../../core/realtime/listeners';
import { useAvailabilityStore } from './availabilityStore';
import { useEventStore } from './eventStore';
import { isDay, readAll, readBlocks, readEvent, readRsvp } from './records';

const text = (v: unknown): v is string => typeof v === 'string' && v !== '';
const drop = (event: string, payload: unknown) => console.warn(`[calendar] unreadable "${event}" dropped`, payload);

export function registerCalendarListeners(): () => void {
  return registerRealtimeListeners({
    // Filed under the event's own channel, whichever calendar is open.
    'event:created': (p: { event?: unknown; rsvps?: unknown }) => {
      const event = readEvent(p?.event);
      if (!event) return drop('event:created', p);
      useEventStore.getState().upsertEvent(event, readAll(p.rsvps, readRsvp, 'answers'));
    },
    'event:updated': (p: { event?: unknown }) => {
      const event = readEvent(p?.event);
      if (!event) return drop('event:updated', p);
      useEventStore.getState().upsertEvent(event);
    },
    'event:deleted': (p: { eventId?: unknown; channelId?: unknown }) => {
      if (!text(p?.eventId) || !text(p.channelId)) return drop('event:deleted', p);
      useEventStore.getState().removeEvent(p.channelId, p.eventId);
    },
    'event:rsvp': (p: unknown) => {
      const rsvp = readRsvp(p);
      if (!rsvp) return drop('event:rsvp', p);
      useEventStore.getState().upsertRsvp(rsvp);
    },
    'availability:updated': (p: { channelId?: unknown; userId?: unknown; dayOfWeek?: unknown; blocks?: unknown }) => {
      const blocks = readBlocks(p?.blocks);
      if (!text(p?.channelId) || !text(p.userId) || !isDay(p.dayOfWeek) || !blocks) return drop('availability:updated', p);
      useAvailabilityStore.getState().applyRemote(p.channelId, p.userId, p.dayOfWeek, blocks);
    },
  });
}
