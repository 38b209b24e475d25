import type { FastifyInstance } from 'fastify';
import { PERMISSIONS, isPermission, mayChangeRolesOf, mayGrant } from '../domain/permissions.js';
import { checkColor, checkName } from '../domain/validation.js';
import { roleRecord, type RoleChanges, type RoleRow } from '../store/roles.js';
import { memberOf, requirePermission } from './access.js';
import type { HttpDeps } from './context.js';
import { badRequest, forbidden, notFound } from './errors.js';
import {
  channelParams, idParam, memberParams, nameField, roleParams, type ChannelParams, type MemberParams, type RoleParams,
} from './schemas.js';

export const ROLE_NAME_MAX = 40;

const permissionList = { type: 'array', maxItems: 64, items: { type: 'string', maxLength: 64 } } as const;
const colorField = { type: ['string', 'null'], maxLength: 32 } as const;

function checkPermissions(list: string[]): string[] {
  const unknown = list.filter((p) => !isPermission(p));
  if (unknown.length) throw badRequest(`Permiso desconocido: ${unknown[0]}`);
  const wanted = new Set(list);
  return PERMISSIONS.filter((p) => wanted.has(p));
}

export async function roleRoutes(app: FastifyInstance, deps: HttpDeps) {
  const { members, roles } = deps;

  app.get('/api/channels/permissions', async () => ({ permissions: [...PERMISSIONS] }));

  app.get<ChannelParams>('/api/channels/:channelId/roles', { schema: { params: channelParams } }, async (req) => {
    memberOf(deps, req.params.channelId, req.user.id);
    return roles.inChannel(req.params.channelId).map(roleRecord);
  });

  app.get<ChannelParams>('/api/channels/:channelId/member-roles', { schema: { params: channelParams } }, async (req) => {
    memberOf(deps, req.params.channelId, req.user.id);
    return members.roleIdsByMember(req.params.channelId);
  });

  app.post<ChannelParams & { Body: { name: string; color?: string | null; permissions?: string[] } }>(
    '/api/channels/:channelId/roles', {
      schema: {
        params: channelParams,
        body: {
          type: 'object', required: ['name'], additionalProperties: false,
          properties: { name: nameField, color: colorField, permissions: permissionList },
        },
      },
    }, async (req, reply) => {
      const { me } = memberOf(deps, req.params.channelId, req.user.id);
      requirePermission(me, 'manage_roles');
      const name = checkName(req.body.name, ROLE_NAME_MAX, 'El nombre del rol');
      if (!name.ok) throw badRequest(name.error);
      const color = checkColor(req.body.color ?? null);
      if (!color.ok) throw badRequest(color.error);
      const permissions = checkPermissions(req.body.permissions ?? []);
      if (!mayGrant(me.role, me.permissions, permissions)) throw forbidden('No podés otorgar permisos que no tenés');
      return reply.code(201).send(roleRecord(roles.create(req.params.channelId, name.value, color.value, permissions)));
    });

  const roleOf = (channelId: string, roleId: string): RoleRow => {
    const role = roles.find(channelId, roleId);
    if (!role) throw notFound('Rol no encontrado');
    return role;
  };

  app.patch<RoleParams & { Body: RoleChanges }>(
    '/api/channels/:channelId/roles/:roleId', {
      schema: {
        params: roleParams,
        body: {
          type: 'object', additionalProperties: false, minProperties: 1,
          properties: { name: nameField, color: colorField, permissions: permissionList },
        },
      },
    }, async (req) => {
      const { me } = memberOf(deps, req.params.channelId, req.user.id);
      requirePermission(me, 'manage_roles');
      const role = roleOf(req.params.channelId, req.params.roleId);
      const changes: RoleChanges = {};
      if (req.body.name !== undefined) {
        if (role.is_everyone) throw badRequest('El rol base no se puede renombrar');
        const name = checkName(req.body.name, ROLE_NAME_MAX, 'El nombre del rol');
        if (!name.ok) throw badRequest(name.error);
        changes.name = name.value;
      }
      if (req.body.color !== undefined) {
        const color = checkColor(req.body.color);
        if (!color.ok) throw badRequest(color.error);
        changes.color = color.value;
      }
      if (req.body.permissions !== undefined) {
        const permissions = checkPermissions(req.body.permissions);
        // Only the difference matters: keeping a permission one lacks is not granting it.
        const before = new Set(JSON.parse(role.permissions) as string[]);
        const added = permissions.filter((p) => !before.has(p));
        if (!mayGrant(me.role, me.permissions, added)) throw forbidden('No podés otorgar permisos que no tenés');
        // Taking a permission away from everyone holding the role needs it as much as handing it out.
        const removed = [...before].filter((p) => !permissions.includes(p));
        if (!mayGrant(me.role, me.permissions, removed)) throw forbidden('No podés quitar permisos que no tenés');
        changes.permissions = permissions;
      }
      roles.update(role.id, changes);
      return roleRecord(roles.find(req.params.channelId, role.id)!);
    });

  app.delete<RoleParams>('/api/channels/:channelId/roles/:roleId', {
    schema: { params: roleParams },
  }, async (req, reply) => {
    const { me } = memberOf(deps, req.params.channelId, req.user.id);
    requirePermission(me, 'manage_roles');
    const role = roleOf(req.params.channelId, req.params.roleId);
    if (role.is_everyone) throw badRequest('El rol base no se puede borrar');
    // Deleting a role takes its permissions away from everyone holding it.
    if (!mayGrant(me.role, me.permissions, JSON.parse(role.permissions) as string[])) {
      throw forbidden('No podés borrar roles con permisos que no tenés');
    }
    roles.delete(role.id);
    return reply.code(204).send();
  });

  app.put<MemberParams & { Body: { roleIds: string[] } }>('/api/channels/:channelId/members/:userId/roles', {
    schema: {
      params: memberParams,
      body: {
        type: 'object', required: ['roleIds'], additionalProperties: false,
        properties: { roleIds: { type: 'array', maxItems: 256, items: idParam } },
      },
    },
  }, async (req, reply) => {
    const { channel, me } = memberOf(deps, req.params.channelId, req.user.id);
    requirePermission(me, 'manage_roles');
    const target = members.rankOf(channel.id, req.params.userId);
    if (!target) throw notFound('Ese usuario no es miembro del canal');
    if (!mayChangeRolesOf(me.role, target, req.params.userId === req.user.id)) {
      throw forbidden('No podés cambiar los roles de un miembro de tu mismo rango o superior');
    }
    const wanted = [...new Set(req.body.roleIds)];
    const wantedRoles = wanted.map((id) => roleOf(channel.id, id));
    if (wantedRoles.some((r) => r.is_everyone)) throw badRequest('El rol base lo tienen todos; no se asigna');
    // Changing someone's roles may hand out or take away permissions; both need the permissions at stake.
    const current = members.roleIdsOf(channel.id, req.params.userId);
    const touched = [...wantedRoles.filter((r) => !current.includes(r.id)),
      ...current.filter((id) => !wanted.includes(id)).map((id) => roles.find(channel.id, id)!)];
    const atStake = touched.flatMap((r) => JSON.parse(r.permissions) as string[]);
    if (!mayGrant(me.role, me.permissions, atStake)) throw forbidden('No podés asignar roles con permisos que no tenés');
    members.setRoles(channel.id, req.params.userId, wanted);
    return reply.code(204).send();
  });
}
