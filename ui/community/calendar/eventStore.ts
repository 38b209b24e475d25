// The channels' events and their answers as the service last told them. What the screens change goes
// to the service; the list itself only changes by loads and the realtime events.
import { create } from 'zustand';
import { api } from '../../core/api/catalogue';
import { getSocket } from '../../core/realtime/socket';
import { useAuthStore } from '../../core/stores/authStore';
import type { EventChanges } from './formValues';
import { readAll, readEvent, readRsvp, type CalendarEvent, type Rsvp, type RsvpStatus } from './records';
import { startOf } from './timing';

export type EventMap = Record<string, CalendarEvent>;
export type AnswerMap = Record<string, Rsvp>;

interface EventState {
  eventsByChannel: Record<string, EventMap>;
  rsvpsByEvent: Record<string, AnswerMap>;
  hydrateChannel(channelId: string, events: CalendarEvent[], rsvps: Rsvp[]): void;
  upsertEvent(event: CalendarEvent, rsvps?: Rsvp[]): void;
  removeEvent(channelId: string, eventId: string): void;
  upsertRsvp(rsvp: Rsvp): void;
  getChannelEvents(channelId: string): CalendarEvent[];
  getEventRsvps(eventId: string): AnswerMap;
  getUserRsvpStatus(eventId: string, userId: string): RsvpStatus | null;
  reset(): void;

  /** Loads the channel's events and answers; rejects with the service's error. */
  load(channelId: string): Promise<void>;
  create(channelId: string, changes: EventChanges): Promise<void>;
  save(eventId: string, changes: EventChanges): Promise<void>;
  remove(eventId: string): Promise<void>;
  answer(eventId: string, status: RsvpStatus): Promise<void>;
  /** Joins the channel's calendar notices; settles once the service has taken the join (or gave no answer in time). */
  join(channelId: string): Promise<void>;
  leave(channelId: string): void;
}

const token = () => useAuthStore.getState().token;
// A load sent before the service took the join could miss an event made in between.
const JOIN_ANSWER_MS = 3000;
const EMPTY_ANSWERS: AnswerMap = Object.freeze({}) as AnswerMap;

function fileAnswers(into: Record<string, AnswerMap>, rsvps: Rsvp[]): void {
  for (const r of rsvps) {
    const held = into[r.event_id];
    if (held) into[r.event_id] = { ...held, [r.user_id]: r };
  }
}

// Loads of a channel answered out of order: only the newest one is filed.
const loadSeq: Record<string, number> = {};

export const byStart = (a: CalendarEvent, b: CalendarEvent) => startOf(a) - startOf(b) || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0);

export const useEventStore = create<EventState>()((set, get) => ({
  eventsByChannel: {},
  rsvpsByEvent: {},

  hydrateChannel(channelId, events, rsvps) {
    set((s) => {
      const old = s.eventsByChannel[channelId] ?? {};
      const rsvpsByEvent = { ...s.rsvpsByEvent };
      for (const id of Object.keys(old)) delete rsvpsByEvent[id];
      const map: EventMap = {};
      for (const e of events) {
        if (e.channel_id !== channelId) continue;
        map[e.id] = e;
        rsvpsByEvent[e.id] = {};
      }
      fileAnswers(rsvpsByEvent, rsvps);
      return { eventsByChannel: { ...s.eventsByChannel, [channelId]: map }, rsvpsByEvent };
    });
  },
  upsertEvent(event, rsvps) {
    set((s) => {
      const eventsByChannel = { ...s.eventsByChannel };
      // An event moved to another channel leaves the old one.
      for (const [channelId, map] of Object.entries(eventsByChannel)) {
        if (channelId !== event.channel_id && map[event.id]) {
          const rest = { ...map };
          delete rest[event.id];
          eventsByChannel[channelId] = rest;
        }
      }
      eventsByChannel[event.channel_id] = { ...eventsByChannel[event.channel_id], [event.id]: event };
      const rsvpsByEvent = { ...s.rsvpsByEvent };
      if (rsvps) {
        rsvpsByEvent[event.id] = {};
        fileAnswers(rsvpsByEvent, rsvps.filter((r) => r.event_id === event.id));
      } else if (!rsvpsByEvent[event.id]) rsvpsByEvent[event.id] = {};
      return { eventsByChannel, rsvpsByEvent };
    });
  },
  removeEvent(channelId, eventId) {
    set((s) => {
      const map = s.eventsByChannel[channelId];
      if (!map?.[eventId] && !s.rsvpsByEvent[eventId]) return s;
      const rsvpsByEvent = { ...s.rsvpsByEvent };
      delete rsvpsByEvent[eventId];
      if (!map?.[eventId]) return { rsvpsByEvent };
      const rest = { ...map };
      delete rest[eventId];
      return { eventsByChannel: { ...s.eventsByChannel, [channelId]: rest }, rsvpsByEvent };
    });
  },
  upsertRsvp(rsvp) {
    set((s) => ({ rsvpsByEvent: { ...s.rsvpsByEvent, [rsvp.event_id]: { ...s.rsvpsByEvent[rsvp.event_id], [rsvp.user_id]: rsvp } } }));
  },
  getChannelEvents: (channelId) => Object.values(get().eventsByChannel[channelId] ?? {}).sort(byStart),
  getEventRsvps: (eventId) => get().rsvpsByEvent[eventId] ?? EMPTY_ANSWERS,
  getUserRsvpStatus: (eventId, userId) => get().rsvpsByEvent[eventId]?.[userId]?.status ?? null,
  reset() {
    for (const k of Object.keys(loadSeq)) loadSeq[k]++;
    set({ eventsByChannel: {}, rsvpsByEvent: {} });
  },

  async load(channelId) {
    const seq = (loadSeq[channelId] = (loadSeq[channelId] ?? 0) + 1);
    const answer = await api.events.list(channelId, token());
    if (seq !== loadSeq[channelId]) return;
    const events = readAll(answer?.events, readEvent, 'events');
    const rsvps = readAll(answer?.rsvps, readRsvp, 'answers');
    get().hydrateChannel(channelId, events, rsvps);
  },
  async create(channelId, changes) {
    await api.events.create({ channelId, ...changes }, token());
  },
  async save(eventId, changes) {
    await api.events.patch(eventId, { ...changes }, token());
  },
  async remove(eventId) {
    await api.events.delete(eventId, token());
  },
  async answer(eventId, status) {
    await api.events.rsvp(eventId, status, token());
  },
  join(channelId) {
    const s = getSocket();
    if (!s?.connected) return Promise.resolve();
    return new Promise<void>((resolve) => {
      const timer = setTimeout(resolve, JOIN_ANSWER_MS);
      s.emit('event:join', { channelId }, () => {
        clearTimeout(timer);
        resolve();
      });
    });
  },
  leave(channelId) {
    const s = getSocket();
    if (s?.connected) s.emit('event:leave', { channelId });
  },
}));
