// Statuses of other users, from the channel status, single changes and bulk lists.
import { registerRealtimeListeners } from '../../core/realtime/listeners';
import { usePresenceStore } from './presenceStore';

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

export const registerPresenceListeners = () => registerRealtimeListeners(presenceHandlers());
