import type { FastifyInstance } from 'fastify';
import { PERMISSIONS, isPermission, mayGrant } from '../domain/permissions.js';
import { checkColor, checkName } from '../domain/validation.js';
import { roleRecord, type RoleRow } from '../store/channels.js';
import type { HttpDeps } from './app.js';
import { idParam, memberOf, requirePermission } from './access.js';
import { badRequest, forbidden, notFound } from './errors.js';

export const ROLE_NAME_MAX = 40;

const permissionList = { type: 'array', maxItems: 64, items: { type: 'string', maxLength: 64 } } as const;

function checkPermissions(list: string[]): string[] {
  const unknown = list.filter((p) => !isPermission(p));
  if (unknown.length) throw badRequest(`Permiso desconocido: ${unknown[0]}`);
  const wanted = new Set(list);
  return PERMISSIONS.filter((p) => wanted.has(p));
}

export async function roleRoutes(app: FastifyInstance, deps: HttpDeps) {
  const { channels } = deps;
  const channelParams = { type: 'object', required: ['channelId'], properties: { channelId: idParam } } as const;
  const roleParams = {
    type: 'object', required: ['channelId', 'roleId'], properties: { channelId: idParam, roleId: idParam },
  } as const;

  app.get('/api/channels/permissions', async () => ({ permissions: [...PERMISSIONS] }));

  app.get<{ Params: { channelId: string } }>('/api/channels/:channelId/roles', { schema: { params: channelParams } }, async (req) => {
    memberOf(channels, req.params.channelId, req.user.id);
    return channels.roles(req.params.channelId).map(roleRecord);
  });

  app.get<{ Params: { channelId: string } }>('/api/channels/:channelId/member-roles', { schema: { params: channelParams } }, async (req) => {
    memberOf(channels, req.params.channelId, req.user.id);
    return channels.memberRoles(req.params.channelId);
  });

  app.post<{ Params: { channelId: string }; Body: { name: string; color?: string | null; permissions?: string[] } }>(
    '/api/channels/:channelId/roles', {
      schema: {
        params: channelParams,
        body: {
          type: 'object', required: ['name'], additionalProperties: false,
          properties: { name: { type: 'string', maxLength: 256 }, color: { type: ['string', 'null'], maxLength: 32 }, permissions: permissionList },
        },
      },
    }, async (req, reply) => {
      const { me } = memberOf(channels, req.params.channelId, req.user.id);
      requirePermission(me, 'manage_roles');
      const name = checkName(req.body.name, ROLE_NAME_MAX, 'El nombre del rol');
      if (!name.ok) throw badRequest(name.error);
      const color = checkColor(req.body.color ?? null);
      if (!color.ok) throw badRequest(color.error);
      const permissions = checkPermissions(req.body.permissions ?? []);
      if (!mayGrant(me.role, me.permissions, permissions)) throw forbidden('No podés otorgar permisos que no tenés');
      return reply.code(201).send(roleRecord(channels.createRole(req.params.channelId, name.value, color.value, permissions)));
    });

  const roleOf = (channelId: string, roleId: string): RoleRow => {
    const role = channels.role(channelId, roleId);
    if (!role) throw notFound('Rol no encontrado');
    return role;
  };

  app.patch<{ Params: { channelId: string; roleId: string }; Body: { name?: string; color?: string | null; permissions?: string[] } }>(
    '/api/channels/:channelId/roles/:roleId', {
      schema: {
        params: roleParams,
        body: {
          type: 'object', additionalProperties: false, minProperties: 1,
          properties: { name: { type: 'string', maxLength: 256 }, color: { type: ['string', 'null'], maxLength: 32 }, permissions: permissionList },
        },
      },
    }, async (req) => {
      const { me } = memberOf(channels, req.params.channelId, req.user.id);
      requirePermission(me, 'manage_roles');
      const role = roleOf(req.params.channelId, req.params.roleId);
      const changes: { name?: string; color?: string | null; permissions?: string[] } = {};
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
        changes.permissions = permissions;
      }
      channels.updateRole(role.id, changes);
      return roleRecord(channels.role(req.params.channelId, role.id)!);
    });

  app.delete<{ Params: { channelId: string; roleId: string } }>('/api/channels/:channelId/roles/:roleId', {
    schema: { params: roleParams },
  }, async (req, reply) => {
    const { me } = memberOf(channels, req.params.channelId, req.user.id);
    requirePermission(me, 'manage_roles');
    const role = roleOf(req.params.channelId, req.params.roleId);
    if (role.is_everyone) throw badRequest('El rol base no se puede borrar');
    channels.deleteRole(role.id);
    return reply.code(204).send();
  });

  app.put<{ Params: { channelId: string; userId: string }; Body: { roleIds: string[] } }>('/api/channels/:channelId/members/:userId/roles', {
    schema: {
      params: { type: 'object', required: ['channelId', 'userId'], properties: { channelId: idParam, userId: idParam } },
      body: {
        type: 'object', required: ['roleIds'], additionalProperties: false,
        properties: { roleIds: { type: 'array', maxItems: 256, items: idParam } },
      },
    },
  }, async (req, reply) => {
    const { channel, me } = memberOf(channels, req.params.channelId, req.user.id);
    requirePermission(me, 'manage_roles');
    if (!channels.memberRole(channel.id, req.params.userId)) throw notFound('Ese usuario no es miembro del canal');
    const wanted = [...new Set(req.body.roleIds)];
    const roles = wanted.map((id) => roleOf(channel.id, id));
    if (roles.some((r) => r.is_everyone)) throw badRequest('El rol base lo tienen todos; no se asigna');
    // Changing someone's roles may hand out or take away permissions; both need the permissions at stake.
    const current = channels.rolesOfMember(channel.id, req.params.userId);
    const touched = [...roles.filter((r) => !current.includes(r.id)),
      ...current.filter((id) => !wanted.includes(id)).map((id) => channels.role(channel.id, id)!)];
    const atStake = touched.flatMap((r) => JSON.parse(r.permissions) as string[]);
    if (!mayGrant(me.role, me.permissions, atStake)) throw forbidden('No podés asignar roles con permisos que no tenés');
    channels.setMemberRoles(channel.id, req.params.userId, wanted);
    return reply.code(204).send();
  });
}
