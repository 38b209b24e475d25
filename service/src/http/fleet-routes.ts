import type { FastifyInstance } from 'fastify';
import { checkShipFields, FLEET_FULL, FLEET_MAX_SHIPS, type ShipInput } from '../domain/fleet.js';
import { shipRecord, type ShipChanges } from '../store/fleet.js';
import { memberOf, requirePermission } from './access.js';
import type { HttpDeps } from './context.js';
import { badRequest, conflict, notFound } from './errors.js';
import { channelParams, idParam, type ChannelParams } from './schemas.js';

// Types only: the rules, with their Spanish texts, are checked by the domain.
const shipFields = {
  shipId: { type: 'string', maxLength: 256 },
  viewMode: { type: 'string', maxLength: 16 },
  posX: { type: 'number' },
  posY: { type: 'number' },
  roomId: { anyOf: [idParam, { type: 'null' }] },
} as const;

const shipParams = {
  type: 'object', required: ['channelId', 'id'], properties: { channelId: idParam, id: idParam },
} as const;

type ShipParams = { Params: { channelId: string; id: string } };
type ShipBody = ShipInput & { roomId?: string | null };

export async function fleetRoutes(app: FastifyInstance, deps: HttpDeps) {
  const { fleet, rooms } = deps;

  /** A ship is bound to one of the channel's root rooms: the ship, with child rooms as its stations. */
  const rootRoomOf = (channelId: string, roomId: string | null) => {
    if (roomId === null) return null;
    const room = rooms.byId(roomId);
    if (!room || room.channel_id !== channelId) throw badRequest('Esa sala no existe en este canal');
    if (room.parent_id !== null) throw badRequest('Una nave solo puede asignarse a una sala raíz');
    return room.id;
  };

  const shipOf = (channelId: string, id: string) => {
    const ship = fleet.byId(id);
    if (!ship || ship.channel_id !== channelId) throw notFound('Nave no encontrada');
    return ship;
  };

  app.get<ChannelParams>('/api/fleet/:channelId', { schema: { params: channelParams } }, async (req) => {
    memberOf(deps, req.params.channelId, req.user.id);
    return fleet.inChannel(req.params.channelId).map(shipRecord);
  });

  app.post<ChannelParams & { Body: ShipBody }>('/api/fleet/:channelId', {
    schema: {
      params: channelParams,
      body: { type: 'object', required: ['shipId'], additionalProperties: false, properties: shipFields },
    },
  }, async (req, reply) => {
    const { channel, me } = memberOf(deps, req.params.channelId, req.user.id);
    requirePermission(me, 'manage_rooms');
    const fields = checkShipFields(req.body);
    if (!fields.ok) throw badRequest(fields.error);
    const roomId = rootRoomOf(channel.id, req.body.roomId ?? null);
    const { shipId, viewMode = 'top', pos = { x: 0, y: 0 } } = fields.value;
    const ship = fleet.create(channel.id, { shipId: shipId!, viewMode, x: pos.x, y: pos.y, roomId }, FLEET_MAX_SHIPS);
    if (!ship) throw conflict(FLEET_FULL);
    const record = shipRecord(ship);
    deps.notifier().fleetChanged(channel.id, 'fleet:ship-added', { ship: record });
    return reply.code(201).send(record);
  });

  app.patch<ShipParams & { Body: ShipBody }>('/api/fleet/:channelId/:id', {
    schema: {
      params: shipParams,
      body: {
        type: 'object', additionalProperties: false, minProperties: 1,
        properties: { viewMode: shipFields.viewMode, posX: shipFields.posX, posY: shipFields.posY, roomId: shipFields.roomId },
      },
    },
  }, async (req) => {
    const { channel, me } = memberOf(deps, req.params.channelId, req.user.id);
    requirePermission(me, 'manage_rooms');
    const ship = shipOf(channel.id, req.params.id);
    const fields = checkShipFields(req.body);
    if (!fields.ok) throw badRequest(fields.error);
    const changes: ShipChanges = { viewMode: fields.value.viewMode, pos: fields.value.pos };
    if (req.body.roomId !== undefined) changes.roomId = rootRoomOf(channel.id, req.body.roomId);
    const record = shipRecord(fleet.update(ship.id, changes));
    deps.notifier().fleetChanged(channel.id, 'fleet:ship-updated', { ship: record });
    return record;
  });

  app.delete<ShipParams>('/api/fleet/:channelId/:id', { schema: { params: shipParams } }, async (req, reply) => {
    const { channel, me } = memberOf(deps, req.params.channelId, req.user.id);
    requirePermission(me, 'manage_rooms');
    const ship = shipOf(channel.id, req.params.id);
    if (fleet.delete(ship.id)) deps.notifier().fleetChanged(channel.id, 'fleet:ship-removed', { id: ship.id });
    return reply.code(204).send();
  });
}
