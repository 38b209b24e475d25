// Statuses of other users, from the channel status, single changes and bulk lists; the members
// bar's list, kept current by join, leave and rename notices and reloaded after a reconnection.
import { registerRealtimeListeners } from '../../core/realtime/listeners';
import { useAuthStore } from '../../core/stores/authStore';
import type { Member } from '../../core/api/types';
import { usePresenceStore } from './presenceStore';
import { useBarMembersStore } from './barMembers';

type Entry = { username?: unknown; status?: unknown };

export function presenceHandlers() {
  const store = () => usePresenceStore.getState();
  return {
    'channels:status'(p: Record<string, { members?: unknown[] }> | undefined) {
      if (!p || typeof p !== 'object') return;
      const members = Object.values(p).flatMap((room) => (Array.isArray(room?.members) ? room.members : []));
      // Older services list plain names, which carry no status.
      store().bulkSetStatuses(members.filter((m): m is Entry => typeof m === 'object' && m !== null && 'status' in m));
    },
    'user:status-changed'(p: { username?: unknown; status?: unknown } | undefined) {
      if (typeof p?.username === 'string' && typeof p.status === 'string') store().setUserStatusByName(p.username, p.status);
    },
    'presence:bulk'(list: unknown) {
      if (Array.isArray(list) && list.length > 0) store().bulkSetStatuses(list as Entry[]);
    },
    'presence:update'(p: { username?: unknown; status?: unknown } | undefined) {
      if (typeof p?.username === 'string' && typeof p.status === 'string') store().setUserStatusByName(p.username, p.status);
    },
  };
}

export function barMemberHandlers() {
  const bar = () => useBarMembersStore.getState();
  return {
    // Whatever happened while the connection was down is only in a fresh list.
    connect() {
      void bar().reload(useAuthStore.getState().token);
    },
    'channel:member-joined'(p: { channelId?: unknown; member?: unknown } | undefined) {
      if (typeof p?.channelId === 'string') bar().joined(p.channelId, p.member as Member);
    },
    'channel:member-left'(p: { channelId?: unknown; userId?: unknown } | undefined) {
      if (typeof p?.channelId === 'string' && typeof p.userId === 'string') bar().left(p.channelId, p.userId);
    },
    'room:user-updated'(p: { userId?: unknown; username?: unknown; avatarUrl?: unknown } | undefined) {
      if (typeof p?.userId !== 'string' || typeof p.username !== 'string' || !p.username) return;
      bar().renamed(p.userId, p.username, typeof p.avatarUrl === 'string' ? p.avatarUrl : null);
    },
  };
}

export const registerPresenceListeners = () => {
  const off = [registerRealtimeListeners(presenceHandlers()), registerRealtimeListeners(barMemberHandlers())];
  return () => off.forEach((remove) => remove());
};
