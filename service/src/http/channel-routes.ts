import type { FastifyInstance } from 'fastify';
import { outranks } from '../domain/permissions.js';
import { checkChannelImage, checkName } from '../domain/validation.js';
import { channelRecord } from '../store/channels.js';
import { memberOf, requirePermission } from './access.js';
import type { HttpDeps } from './context.js';
import { badRequest, conflict, forbidden, notFound } from './errors.js';
import { readPictureChange, PICTURE_BODY_LIMIT } from './picture-upload.js';
import {
  channelParams, imageField, memberParams, nameField, type ChannelParams, type MemberParams,
} from './schemas.js';

export async function channelRoutes(app: FastifyInstance, deps: HttpDeps) {
  const { channels, members } = deps;

  const recordFor = (channelId: string, userId: string) =>
    channelRecord(channels.byId(channelId)!, userId, members.membership(channelId, userId)!);

  /** A member's availability goes with the membership; the open calendars see each day emptied. */
  const removeMember = (channelId: string, userId: string, kickedBy?: string) => {
    const days = deps.availability.daysOf(channelId, userId);
    members.remove(channelId, userId);
    deps.notifier().memberRemoved(channelId, userId, kickedBy);
    for (const dayOfWeek of days) {
      deps.notifier().calendarChanged(channelId, 'availability:updated', { channelId, userId, dayOfWeek, blocks: [] });
    }
  };

  app.get('/api/channels', async (req) =>
    channels.forUser(req.user.id).map((c) => channelRecord(c, req.user.id, members.membership(c.id, req.user.id)!)));

  app.post<{ Body: { name: string } }>('/api/channels', {
    schema: {
      body: { type: 'object', required: ['name'], additionalProperties: false, properties: { name: nameField } },
    },
  }, async (req, reply) => {
    const name = checkName(req.body.name, 64, 'El nombre del canal');
    if (!name.ok) throw badRequest(name.error);
    const channel = channels.create(req.user.id, name.value);
    deps.notifier().memberJoined(channel.id, req.user.id);
    return reply.code(201).send(recordFor(channel.id, req.user.id));
  });

  app.post<{ Body: { invite_code: string } }>('/api/channels/join', {
    schema: {
      body: {
        type: 'object', required: ['invite_code'], additionalProperties: false,
        properties: { invite_code: { type: 'string', maxLength: 64 } },
      },
    },
  }, async (req) => {
    const code = req.body.invite_code.trim().toUpperCase();
    const channel = code ? channels.byInvite(code) : undefined;
    if (!channel) throw notFound('Código de invitación inválido');
    if (members.membership(channel.id, req.user.id)) throw conflict('Ya sos miembro de este canal');
    members.add(channel.id, req.user.id, 'member');
    deps.notifier().memberJoined(channel.id, req.user.id);
    return recordFor(channel.id, req.user.id);
  });

  app.patch<ChannelParams & { Body: { name?: string; imageUrl?: string | null } }>('/api/channels/:channelId', {
    bodyLimit: PICTURE_BODY_LIMIT,
    schema: {
      params: channelParams,
      body: {
        type: 'object', additionalProperties: false, minProperties: 1,
        properties: { name: nameField, imageUrl: imageField },
      },
    },
  }, async (req) => {
    const { channel, me } = memberOf(deps, req.params.channelId, req.user.id);
    requirePermission(me, 'manage_channel');
    const changes: { name?: string } = {};
    if (req.body.name !== undefined) {
      const name = checkName(req.body.name, 64, 'El nombre del canal');
      if (!name.ok) throw badRequest(name.error);
      changes.name = name.value;
    }
    const picture = req.body.imageUrl === undefined
      ? undefined
      : await readPictureChange(req.body.imageUrl, channel.image_url, checkChannelImage);
    channels.update(req.params.channelId, changes);
    if (picture) deps.pictures.apply('channel', req.params.channelId, picture);
    return recordFor(req.params.channelId, req.user.id);
  });

  app.delete<ChannelParams>('/api/channels/:channelId', { schema: { params: channelParams } }, async (req, reply) => {
    const { channel } = memberOf(deps, req.params.channelId, req.user.id);
    if (channel.owner_id !== req.user.id) throw forbidden('Solo el dueño puede eliminar el canal');
    const roomIds = deps.rooms.inChannel(channel.id).map((r) => r.id);
    const memberIds = members.ids(channel.id);
    channels.delete(channel.id);
    // Its document records went with it; a folder left by a failure here goes at the next start.
    await deps.documentFiles.removeChannel(channel.id).catch((err: unknown) => req.log.warn({ err }, 'channel documents not removed'));
    deps.notifier().channelDeleted(channel.id, roomIds, memberIds);
    return reply.code(204).send();
  });

  app.post<ChannelParams>('/api/channels/:channelId/leave', { schema: { params: channelParams } }, async (req, reply) => {
    const { channel } = memberOf(deps, req.params.channelId, req.user.id);
    if (channel.owner_id === req.user.id) throw conflict('El dueño no puede salir del canal; puede eliminarlo');
    removeMember(channel.id, req.user.id);
    return reply.code(204).send();
  });

  app.get<ChannelParams>('/api/channels/:channelId/members', { schema: { params: channelParams } }, async (req) => {
    memberOf(deps, req.params.channelId, req.user.id);
    return members.list(req.params.channelId);
  });

  const targetOf = (channelId: string, userId: string) => {
    const role = members.rankOf(channelId, userId);
    if (!role) throw notFound('Ese usuario no es miembro del canal');
    return role;
  };

  app.delete<MemberParams>('/api/channels/:channelId/members/:userId', { schema: { params: memberParams } }, async (req, reply) => {
    const { channel, me } = memberOf(deps, req.params.channelId, req.user.id);
    requirePermission(me, 'manage_members');
    const target = targetOf(channel.id, req.params.userId);
    if (req.params.userId === req.user.id) throw badRequest('Para irte del canal usá "salir del canal"');
    if (!outranks(me.role, target)) throw forbidden('No podés expulsar a un miembro de tu mismo rango o superior');
    removeMember(channel.id, req.params.userId, req.user.username);
    return reply.code(204).send();
  });

  app.patch<MemberParams & { Body: { role: 'member' | 'admin' } }>('/api/channels/:channelId/members/:userId', {
    schema: {
      params: memberParams,
      body: {
        type: 'object', required: ['role'], additionalProperties: false,
        properties: { role: { type: 'string', enum: ['member', 'admin'] } },
      },
    },
  }, async (req, reply) => {
    const { channel, me } = memberOf(deps, req.params.channelId, req.user.id);
    // Ranks are the owner's and admins' business; role-based permissions do not reach them.
    if (me.role !== 'owner' && me.role !== 'admin') throw forbidden('Solo el dueño o un admin puede cambiar rangos');
    const target = targetOf(channel.id, req.params.userId);
    if (req.params.userId === req.user.id) throw badRequest('No podés cambiar tu propio rango');
    if (!outranks(me.role, target)) throw forbidden('No podés cambiar el rango de un miembro de tu mismo rango o superior');
    members.setRank(channel.id, req.params.userId, req.body.role);
    return reply.code(204).send();
  });
}
