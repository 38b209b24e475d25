import { create } from 'zustand';
import { persist, type PersistStorage, type StorageValue } from 'zustand/middleware';
import { readSavedRecord, savedStorage } from '../../core/persist';
import { useEffect, useState } from 'react';
import type { Room } from '../../core/api/types';

export interface RoomRow {
  room: Room;
  isRoot: boolean;
  childCount: number;
}

/** Roots (command room first, then service order), each followed by its children unless collapsed. */
export function orderRooms(rooms: Room[], collapsed: Record<string, boolean>): RoomRow[] {
  const roots = rooms.filter((r) => !r.parent_id);
  const sorted = [...roots.filter((r) => r.is_command), ...roots.filter((r) => !r.is_command)];
  const rows: RoomRow[] = [];
  for (const root of sorted) {
    const children = rooms.filter((r) => r.parent_id === root.id);
    rows.push({ room: root, isRoot: true, childCount: children.length });
    if (!collapsed[root.id]) for (const c of children) rows.push({ room: c, isRoot: false, childCount: 0 });
  }
  return rows;
}

export const COLLAPSE_KEY = 'zefra-room-collapse';

// Older builds saved the map without the { state, version } wrapper; it is read the same.
const collapseStorage: PersistStorage<{ collapsed: Record<string, boolean> }> = {
  ...savedStorage(),
  getItem(name) {
    const saved = readSavedRecord(name);
    if (saved) return saved as StorageValue<{ collapsed: Record<string, boolean> }>;
    try {
      const legacy = JSON.parse(localStorage.getItem(name) ?? 'null')?.collapsed;
      return legacy && typeof legacy === 'object' ? { state: { collapsed: legacy }, version: 0 } : null;
    } catch {
      return null;
    }
  },
};

export const useCollapseStore = create<{ collapsed: Record<string, boolean>; toggle(roomId: string): void }>()(
  persist(
    (set, get) => ({
      collapsed: {},
      toggle(roomId) {
        set({ collapsed: { ...get().collapsed, [roomId]: !get().collapsed[roomId] } });
      },
    }),
    {
      name: COLLAPSE_KEY,
      version: 0,
      storage: collapseStorage,
      partialize: (s) => ({ collapsed: s.collapsed }),
      migrate: (state) => state as { collapsed: Record<string, boolean> },
      merge: (saved, current) => {
        const c = (saved as { collapsed?: unknown } | undefined)?.collapsed;
        return { ...current, collapsed: c && typeof c === 'object' ? (c as Record<string, boolean>) : {} };
      },
    },
  ),
);

export const ROOM_NAMES_KEY = 'zefra:channel-names';

export function readRoomNames(): Record<string, string> {
  try {
    const v = JSON.parse(localStorage.getItem(ROOM_NAMES_KEY) ?? '{}');
    return v && typeof v === 'object' && !Array.isArray(v) ? v : {};
  } catch {
    return {};
  }
}

/** Display-name overrides, re-read when another part of the program or window changes them. */
export function useRoomNames(): Record<string, string> {
  const [names, setNames] = useState(readRoomNames);
  useEffect(() => {
    const reload = () => setNames(readRoomNames());
    window.addEventListener('zefra:channel-names-changed', reload);
    window.addEventListener('storage', reload);
    return () => {
      window.removeEventListener('zefra:channel-names-changed', reload);
      window.removeEventListener('storage', reload);
    };
  }, []);
  return names;
}

export const PERMISSION_LABELS: Record<string, string> = {
  manage_channel: 'Gestionar el servidor (nombre e imagen)',
  manage_roles: 'Gestionar roles',
  manage_rooms: 'Gestionar salas de voz',
  manage_members: 'Expulsar miembros',
  manage_plugins: 'Gestionar plugins',
  manage_messages: 'Borrar mensajes de otros',
  create_invite: 'Crear invitaciones',
  mute_members: 'Silenciar en voz',
  move_members: 'Mover/desconectar de salas',
  manage_events: 'Gestionar el calendario',
  manage_documents: 'Gestionar documentos',
};

export const ROLE_COLOURS = ['#5865f2', '#22c55e', '#eab308', '#ef4444', '#ec4899', '#06b6d4', '#f97316', '#a855f7', '#71717a'];
