import type { FastifyInstance } from 'fastify';
import { checkEventFields, checkRsvpStatus, LIST_MAX_EVENTS, listRange, type EventInput } from '../domain/calendar.js';
import { mayManage } from '../domain/permissions.js';
import { eventRecord, type EventChanges } from '../store/events.js';
import { memberOf } from './access.js';
import type { HttpDeps } from './context.js';
import { badRequest, forbidden, notFound } from './errors.js';
import { idParam } from './schemas.js';

// Types and generous bounds only: the rules, with their Spanish texts, are checked by the domain.
const eventFields = {
  title: { type: 'string', maxLength: 4096 },
  description: { type: ['string', 'null'], maxLength: 100_000 },
  startsAt: { type: 'string', maxLength: 64 },
  durationMin: { type: 'number' },
  roomId: { anyOf: [idParam, { type: 'null' }] },
  color: { type: 'string', maxLength: 32 },
} as const;

const eventParams = { type: 'object', required: ['eventId'], properties: { eventId: idParam } } as const;

type EventParams = { Params: { eventId: string } };
type EventBody = EventInput & { roomId?: string | null };

export async function eventRoutes(app: FastifyInstance, deps: HttpDeps) {
  const { events, rooms } = deps;

  /** Any room of the channel, a crew station included, may hold an event. */
  const roomOf = (channelId: string, roomId: string | null) => {
    if (roomId === null) return null;
    const room = rooms.byId(roomId);
    if (!room || room.channel_id !== channelId) throw badRequest('Esa sala no existe en este canal');
    return room.id;
  };

  /** The event and the caller's membership of its channel. */
  const eventOf = (eventId: string, userId: string) => {
    const event = events.byId(eventId);
    if (!event) throw notFound('Evento no encontrado');
    return { event, ...memberOf(deps, event.channel_id, userId) };
  };

  const editableBy = (eventId: string, userId: string) => {
    const found = eventOf(eventId, userId);
    if (found.event.creator_id !== userId && !mayManage(found.me.role, found.me.permissions, 'manage_events')) {
      throw forbidden('Solo quien creó el evento o quien gestiona el calendario puede cambiarlo');
    }
    return found;
  };

  app.get<{ Querystring: { channelId: string; from?: string; to?: string } }>('/api/events', {
    schema: {
      querystring: {
        type: 'object', required: ['channelId'],
        properties: { channelId: idParam, from: { type: 'string', maxLength: 64 }, to: { type: 'string', maxLength: 64 } },
      },
    },
  }, async (req) => {
    const { channel } = memberOf(deps, req.query.channelId, req.user.id);
    const range = listRange(req.query.from, req.query.to, Date.now());
    if (!range.ok) throw badRequest(range.error);
    const listed = events.list(channel.id, range.value.from, range.value.to, LIST_MAX_EVENTS);
    return { events: listed.events.map(eventRecord), rsvps: listed.rsvps };
  });

  app.get<EventParams>('/api/events/:eventId', { schema: { params: eventParams } }, async (req) =>
    eventRecord(eventOf(req.params.eventId, req.user.id).event));

  app.post<{ Body: EventBody & { channelId: string } }>('/api/events', {
    schema: {
      body: {
        type: 'object', required: ['channelId', 'title', 'startsAt', 'durationMin'], additionalProperties: false,
        properties: { channelId: idParam, ...eventFields },
      },
    },
  }, async (req, reply) => {
    const { channel } = memberOf(deps, req.body.channelId, req.user.id);
    const fields = checkEventFields(req.body);
    if (!fields.ok) throw badRequest(fields.error);
    const roomId = roomOf(channel.id, req.body.roomId ?? null);
    const { title, description = null, startsAt, durationMin, color = 'amber' } = fields.value;
    const event = eventRecord(events.create(channel.id, req.user.id, {
      title: title!, description, startsAt: startsAt!, durationMin: durationMin!, roomId, color,
    }));
    deps.notifier().calendarChanged(channel.id, 'event:created', { event, rsvps: [] });
    return reply.code(201).send(event);
  });

  app.patch<EventParams & { Body: EventBody }>('/api/events/:eventId', {
    schema: {
      params: eventParams,
      body: { type: 'object', additionalProperties: false, minProperties: 1, properties: eventFields },
    },
  }, async (req) => {
    const { event, channel } = editableBy(req.params.eventId, req.user.id);
    const fields = checkEventFields(req.body);
    if (!fields.ok) throw badRequest(fields.error);
    const changes: EventChanges = { ...fields.value };
    if (req.body.roomId !== undefined) changes.roomId = roomOf(channel.id, req.body.roomId);
    const updated = eventRecord(events.update(event.id, changes));
    deps.notifier().calendarChanged(channel.id, 'event:updated', { event: updated });
    return updated;
  });

  app.delete<EventParams>('/api/events/:eventId', { schema: { params: eventParams } }, async (req, reply) => {
    const { event, channel } = editableBy(req.params.eventId, req.user.id);
    if (events.delete(event.id)) deps.notifier().calendarChanged(channel.id, 'event:deleted', { eventId: event.id, channelId: channel.id });
    return reply.code(204).send();
  });

  app.put<EventParams & { Body: { status: string } }>('/api/events/:eventId/rsvp', {
    schema: {
      params: eventParams,
      body: { type: 'object', required: ['status'], additionalProperties: false, properties: { status: { type: 'string', maxLength: 32 } } },
    },
  }, async (req) => {
    const { event, channel } = eventOf(req.params.eventId, req.user.id);
    const status = checkRsvpStatus(req.body.status);
    if (!status.ok) throw badRequest(status.error);
    const answer = events.setRsvp(event.id, req.user.id, status.value);
    deps.notifier().calendarChanged(channel.id, 'event:rsvp', answer);
    return answer;
  });
}
