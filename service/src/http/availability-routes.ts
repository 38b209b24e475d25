import type { FastifyInstance } from 'fastify';
import { checkDay, checkDayBlocks, DAY_INVALID, type Block } from '../domain/calendar.js';
import { memberOf } from './access.js';
import type { HttpDeps } from './context.js';
import { badRequest } from './errors.js';
import { idParam } from './schemas.js';

const blockItem = {
  type: 'object', required: ['startMin', 'endMin'], additionalProperties: false,
  properties: { startMin: { type: 'number' }, endMin: { type: 'number' } },
} as const;

export async function availabilityRoutes(app: FastifyInstance, deps: HttpDeps) {
  const { availability } = deps;

  /** Stores the caller's day and tells the open calendars. */
  const replaceDay = (channelId: string, userId: string, dayOfWeek: number, blocks: Block[]) => {
    availability.setDay(channelId, userId, dayOfWeek, blocks);
    deps.notifier().calendarChanged(channelId, 'availability:updated', { channelId, userId, dayOfWeek, blocks });
  };

  app.get<{ Querystring: { channelId: string } }>('/api/availability', {
    schema: { querystring: { type: 'object', required: ['channelId'], properties: { channelId: idParam } } },
  }, async (req) => {
    memberOf(deps, req.query.channelId, req.user.id);
    return { blocks: availability.inChannel(req.query.channelId) };
  });

  app.put<{ Body: { channelId: string; dayOfWeek: number; blocks: { startMin: number; endMin: number }[] } }>('/api/availability', {
    schema: {
      body: {
        type: 'object', required: ['channelId', 'dayOfWeek', 'blocks'], additionalProperties: false,
        properties: {
          channelId: idParam,
          dayOfWeek: { type: 'number' },
          // A long list is refused unread; the day's own bound, with its text, is the domain's.
          blocks: { type: 'array', maxItems: 1000, items: blockItem },
        },
      },
    },
  }, async (req, reply) => {
    const { channel } = memberOf(deps, req.body.channelId, req.user.id);
    const day = checkDay(req.body.dayOfWeek);
    if (!day.ok) throw badRequest(day.error);
    const blocks = checkDayBlocks(req.body.blocks);
    if (!blocks.ok) throw badRequest(blocks.error);
    replaceDay(channel.id, req.user.id, day.value, blocks.value);
    return reply.code(204).send();
  });

  app.delete<{ Querystring: { channelId: string; dayOfWeek: string } }>('/api/availability', {
    schema: {
      querystring: {
        type: 'object', required: ['channelId', 'dayOfWeek'],
        properties: { channelId: idParam, dayOfWeek: { type: 'string', maxLength: 8 } },
      },
    },
  }, async (req, reply) => {
    const { channel } = memberOf(deps, req.query.channelId, req.user.id);
    if (!/^[0-6]$/.test(req.query.dayOfWeek)) throw badRequest(DAY_INVALID);
    replaceDay(channel.id, req.user.id, Number(req.query.dayOfWeek), []);
    return reply.code(204).send();
  });
}
