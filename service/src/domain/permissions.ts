// Role names a channel member can hold, and the permission names a channel role can grant.

export const PERMISSIONS = [
  'manage_channel',
  'manage_roles',
  'manage_rooms',
  'manage_members',
  'manage_plugins',
  'manage_messages',
  'create_invite',
  'mute_members',
  'move_members',
  'manage_events',
  'manage_documents',
] as const;

export type Permission = (typeof PERMISSIONS)[number];
export type MemberRole = 'owner' | 'admin' | 'member';

const RANK: Record<MemberRole, number> = { owner: 2, admin: 1, member: 0 };

export function isPermission(name: unknown): name is Permission {
  return typeof name === 'string' && (PERMISSIONS as readonly string[]).includes(name);
}

/** Owners hold everything; everyone else holds the union of their roles, in canonical order. */
export function effectivePermissions(role: MemberRole, grantedLists: readonly (readonly string[])[]): Permission[] {
  if (role === 'owner') return [...PERMISSIONS];
  const granted = new Set(grantedLists.flat());
  return PERMISSIONS.filter((p) => granted.has(p));
}

/** Management actions: the owner, an admin, or a role granting the permission. */
export function mayManage(role: MemberRole, permissions: readonly Permission[], needed: Permission): boolean {
  return role === 'owner' || role === 'admin' || permissions.includes(needed);
}

/** Moving and disconnecting others from rooms: the owner or a holder of move_members. */
export function mayModerateVoice(role: MemberRole, permissions: readonly Permission[]): boolean {
  return role === 'owner' || permissions.includes('move_members');
}

/** A member may act on another (kick, change role) only when they rank strictly higher. */
export function outranks(actor: MemberRole, target: MemberRole): boolean {
  return RANK[actor] > RANK[target];
}

/** Handing out or taking away roles: one's own, or those of a member one outranks, as for kicks. */
export function mayChangeRolesOf(actor: MemberRole, target: MemberRole, self: boolean): boolean {
  return self || outranks(actor, target);
}

/**
 * Without the owner or admin rank a role manager could otherwise grant themselves anything;
 * they may only hand out permissions they already hold.
 */
export function mayGrant(role: MemberRole, own: readonly Permission[], wanted: readonly string[]): boolean {
  if (role === 'owner' || role === 'admin') return true;
  return wanted.every((p) => (own as readonly string[]).includes(p));
}
