// Test helpers: event and answer records.
import type { CalendarEvent, Rsvp, RsvpStatus } from './records';

export const event = (id: string, startsAt: Date | string, over: Partial<CalendarEvent> = {}): CalendarEvent => ({
  id,
  channel_id: 'c1',
  creator_id: 'someone',
  title: `Evento ${id}`,
  description: null,
  starts_at: typeof startsAt === 'string' ? startsAt : startsAt.toISOString(),
  duration_min: 60,
  room_id: null,
  color: 'amber',
  ...over,
});

export const rsvp = (eventId: string, userId: string, status: RsvpStatus = 'going'): Rsvp => ({ event_id: eventId, user_id: userId, status });

/** Types into a React-controlled field the way the browser does. */
export function typeInto(el: HTMLInputElement | HTMLTextAreaElement | HTMLSelectElement, value: string): void {
  const proto = el instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : el instanceof HTMLSelectElement ? HTMLSelectElement.prototype : HTMLInputElement.prototype;
  Object.getOwnPropertyDescriptor(proto, 'value')!.set!.call(el, value);
  el.dispatchEvent(new Event(el instanceof HTMLSelectElement ? 'change' : 'input', { bubbles: true }));
}

/** The first button whose text is `label`. */
export const button = (root: ParentNode, label: string) => [...root.querySelectorAll('button')].find((b) => b.textContent === label) ?? null;
