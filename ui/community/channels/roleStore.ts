import { create } from 'zustand';
import { api } from '../../core/api/catalogue';
import type { Role } from '../../core/api/types';
import { useAuthStore } from '../../core/stores/authStore';

export type RoleChanges = { name?: string; color?: string | null; permissions?: string[] };
export type NewRole = { name: string; color: string | null; permissions: string[] };

/** The roles of the channel whose settings are open. */
export interface RoleState {
  channelId: string | null;
  permissions: string[];
  /** Highest position first; null until loaded. */
  roles: Role[] | null;
  /** Role ids by member id. */
  memberRoles: Record<string, string[]>;
  loadRoles(channelId: string): Promise<void>;
  forgetRoles(): void;
  createRole(channelId: string, role: NewRole): Promise<Role>;
  updateRole(channelId: string, role: Role, changes: RoleChanges): Promise<void>;
  removeRole(channelId: string, roleId: string): Promise<void>;
  setMemberRoles(channelId: string, userId: string, roleIds: string[]): Promise<void>;
}

const token = () => useAuthStore.getState().token;
const byPosition = (list: Role[]) => [...list].sort((a, b) => b.position - a.position);
const empty: Pick<RoleState, 'permissions' | 'roles' | 'memberRoles'> = { permissions: [], roles: null, memberRoles: {} };

export const useRoleStore = create<RoleState>()((set, get) => {
  // Answers for a channel that is no longer open are dropped.
  const current = (channelId: string) => get().channelId === channelId;
  const replace = (role: Role) => set((s) => ({ roles: s.roles?.map((r) => (r.id === role.id ? role : r)) ?? s.roles }));

  return {
    channelId: null,
    ...empty,

    async loadRoles(channelId) {
      if (!current(channelId)) set({ channelId, ...empty });
      const t = token();
      try {
        const [p, roles, memberRoles] = await Promise.all([api.roles.permissions(t), api.roles.list(channelId, t), api.roles.memberRoles(channelId, t)]);
        if (current(channelId)) set({ permissions: p.permissions, roles: byPosition(roles), memberRoles });
      } catch (e) {
        if (current(channelId)) throw e;
      }
    },
    forgetRoles() {
      set({ channelId: null, ...empty });
    },
    async createRole(channelId, role) {
      const created = await api.roles.create(channelId, role, token());
      if (current(channelId)) set((s) => ({ roles: byPosition([...(s.roles ?? []), created]) }));
      return created;
    },
    async updateRole(channelId, role, changes) {
      // Shown at once so check boxes follow the click; the answer then replaces the role.
      if (current(channelId)) replace({ ...role, ...changes });
      const updated = await api.roles.update(channelId, role.id, changes, token());
      if (current(channelId)) replace(updated);
    },
    async removeRole(channelId, roleId) {
      await api.roles.remove(channelId, roleId, token());
      if (current(channelId)) set((s) => ({ roles: s.roles?.filter((r) => r.id !== roleId) ?? s.roles }));
    },
    async setMemberRoles(channelId, userId, roleIds) {
      if (current(channelId)) set((s) => ({ memberRoles: { ...s.memberRoles, [userId]: roleIds } }));
      await api.roles.setMemberRoles(channelId, userId, roleIds, token());
    },
  };
});
