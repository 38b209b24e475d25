import type { FastifyInstance } from 'fastify';
import { checkName } from '../domain/validation.js';
import type { RoomsUnbound } from '../notifier.js';
import { eventRecord } from '../store/events.js';
import { shipRecord } from '../store/fleet.js';
import { roomRecord, type RoomChanges } from '../store/rooms.js';
import { memberOf, requirePermission } from './access.js';
import type { HttpDeps } from './context.js';
import { badRequest, notFound } from './errors.js';
import { channelParams, idParam, nameField, roomParams, type ChannelParams, type RoomParams } from './schemas.js';

export const ROOM_NAME_MAX = 64;

export async function roomRoutes(app: FastifyInstance, deps: HttpDeps) {
  const { rooms } = deps;

  const roomOf = (channelId: string, roomId: string) => {
    const room = rooms.byId(roomId);
    if (!room || room.channel_id !== channelId) throw notFound('Sala no encontrada');
    return room;
  };

  app.get<ChannelParams>('/api/channels/:channelId/rooms', { schema: { params: channelParams } }, async (req) => {
    memberOf(deps, req.params.channelId, req.user.id);
    return rooms.inChannel(req.params.channelId).map(roomRecord);
  });

  app.post<ChannelParams & { Body: { name: string; parentId?: string | null } }>('/api/channels/:channelId/rooms', {
    schema: {
      params: channelParams,
      body: {
        type: 'object', required: ['name'], additionalProperties: false,
        properties: { name: nameField, parentId: { anyOf: [idParam, { type: 'null' }] } },
      },
    },
  }, async (req, reply) => {
    const { channel, me } = memberOf(deps, req.params.channelId, req.user.id);
    requirePermission(me, 'manage_rooms');
    const name = checkName(req.body.name, ROOM_NAME_MAX, 'El nombre de la sala');
    if (!name.ok) throw badRequest(name.error);
    const parentId = req.body.parentId ?? null;
    if (parentId !== null) {
      const parent = roomOf(channel.id, parentId);
      if (parent.parent_id !== null) throw badRequest('Una sala hijo solo puede colgar de una sala raíz');
    }
    return reply.code(201).send(roomRecord(rooms.create(channel.id, name.value, parentId)));
  });

  app.patch<RoomParams & {
    Body: { name?: string; isCommand?: boolean; tacticalShipId?: string | null; tacticalViewMode?: 'top' | 'side' | null };
  }>('/api/channels/:channelId/rooms/:roomId', {
    schema: {
      params: roomParams,
      body: {
        type: 'object', additionalProperties: false, minProperties: 1,
        properties: {
          name: nameField,
          isCommand: { type: 'boolean' },
          tacticalShipId: { type: ['string', 'null'], minLength: 1, maxLength: 128 },
          tacticalViewMode: { anyOf: [{ type: 'string', enum: ['top', 'side'] }, { type: 'null' }] },
        },
      },
    },
  }, async (req) => {
    const { channel, me } = memberOf(deps, req.params.channelId, req.user.id);
    requirePermission(me, 'manage_rooms');
    const room = roomOf(channel.id, req.params.roomId);
    const changes: RoomChanges = {};
    if (req.body.name !== undefined) {
      const name = checkName(req.body.name, ROOM_NAME_MAX, 'El nombre de la sala');
      if (!name.ok) throw badRequest(name.error);
      changes.name = name.value;
    }
    if (req.body.isCommand !== undefined) {
      if (req.body.isCommand && room.parent_id !== null) throw badRequest('Solo una sala raíz puede ser la sala de mando');
      changes.isCommand = req.body.isCommand;
    }
    if (req.body.tacticalShipId !== undefined) changes.tacticalShipId = req.body.tacticalShipId;
    if (req.body.tacticalViewMode !== undefined) changes.tacticalViewMode = req.body.tacticalViewMode;
    rooms.update(room.id, changes);
    return roomRecord(rooms.byId(room.id)!);
  });

  app.delete<RoomParams>('/api/channels/:channelId/rooms/:roomId', { schema: { params: roomParams } }, async (req, reply) => {
    const { channel, me } = memberOf(deps, req.params.channelId, req.user.id);
    requirePermission(me, 'manage_rooms');
    roomOf(channel.id, req.params.roomId);
    const unbound: RoomsUnbound = { ships: [], events: [] };
    const removed = rooms.delete(req.params.roomId, (ids) => {
      unbound.ships = deps.fleet.unbindRooms(ids).map(shipRecord);
      unbound.events = deps.events.unbindRooms(ids).map(eventRecord);
    });
    deps.notifier().roomsDeleted(channel.id, removed, unbound);
    return reply.code(204).send();
  });
}
