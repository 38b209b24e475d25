import { create } from 'zustand';
import { api } from '../core/api/catalogue';
import type { Channel, Room } from '../core/api/types';
import { useAuthStore } from '../core/stores/authStore';

export interface StatusMember {
  username: string;
  avatarUrl: string | null;
  status?: string;
}
export type ChannelsStatus = Record<string, { channelId: string; members: StatusMember[] }>;

export interface ChannelState {
  channels: Channel[];
  selectedChannelId: string | null;
  rooms: Room[];
  channelsStatus: ChannelsStatus;
  fetchChannels(): Promise<void>;
  fetchRooms(channelId: string): Promise<void>;
  selectChannel(channelId: string): Promise<void>;
  clearSelectedChannel(): void;
  addChannel(channel: Channel): void;
  createRoom(channelId: string, name: string, parentId: string | null): Promise<Room | undefined>;
  renameRoom(channelId: string, roomId: string, name: string): Promise<void>;
  setRoomCommand(channelId: string, roomId: string, flag: boolean): Promise<void>;
  deleteRoom(channelId: string, roomId: string): Promise<void>;
  updateRoomTactical(roomId: string, channelId: string, changes: { tacticalShipId?: string | null; tacticalViewMode?: 'top' | 'side' | null }): Promise<void>;
  updateChannel(channel: Channel): void;
  removeChannel(channelId: string): void;
  updateChannelsStatus(map: ChannelsStatus): void;
}

const token = () => useAuthStore.getState().token;

export const useChannelStore = create<ChannelState>()((set, get) => ({
  channels: [],
  selectedChannelId: null,
  rooms: [],
  channelsStatus: {},

  async fetchChannels() {
    const t = token();
    if (!t) return;
    try {
      set({ channels: await api.channels.list(t) });
    } catch {
      /* background load: the list stays */
    }
  },
  async fetchRooms(channelId) {
    const t = token();
    if (!t) return;
    try {
      const rooms = await api.channels.rooms(channelId, t);
      // A slow answer for a channel no longer selected must not replace the current list.
      if (get().selectedChannelId === channelId) set({ rooms });
    } catch {
      /* the list stays */
    }
  },
  async selectChannel(channelId) {
    set({ selectedChannelId: channelId });
    await get().fetchRooms(channelId);
  },
  clearSelectedChannel() {
    set({ selectedChannelId: null, rooms: [] });
  },
  addChannel(channel) {
    set((s) => ({ channels: [...s.channels, channel] }));
  },
  async createRoom(channelId, name, parentId) {
    const t = token();
    if (!t) return undefined;
    const room = await api.channels.createRoom(channelId, name, t, parentId);
    set((s) => ({ rooms: [...s.rooms, room] }));
    return room;
  },
  async renameRoom(channelId, roomId, name) {
    const t = token();
    if (!t) return;
    const room = await api.channels.renameRoom(channelId, roomId, name, t);
    set((s) => ({ rooms: s.rooms.map((r) => (r.id === roomId ? { ...r, name: room.name } : r)) }));
  },
  async setRoomCommand(channelId, roomId, flag) {
    const t = token();
    if (!t) return;
    const room = await api.channels.setRoomCommand(channelId, roomId, flag, t);
    set((s) => ({
      rooms: s.rooms.map((r) => {
        if (r.id === roomId) return { ...r, is_command: room.is_command };
        if (flag && r.channel_id === channelId) return { ...r, is_command: false };
        return r;
      }),
    }));
  },
  async deleteRoom(channelId, roomId) {
    const t = token();
    if (!t) return;
    await api.channels.deleteRoom(channelId, roomId, t);
    set((s) => ({ rooms: s.rooms.filter((r) => r.id !== roomId) }));
  },
  async updateRoomTactical(roomId, channelId, changes) {
    const t = token();
    if (!t) return;
    const answer = await api.channels.updateRoomTactical(channelId, roomId, changes, t);
    set((s) => ({ rooms: s.rooms.map((r) => (r.id === roomId ? { ...r, ...answer } : r)) }));
  },
  updateChannel(channel) {
    set((s) => ({ channels: s.channels.map((c) => (c.id === channel.id ? channel : c)) }));
  },
  removeChannel(channelId) {
    set((s) => ({
      channels: s.channels.filter((c) => c.id !== channelId),
      ...(s.selectedChannelId === channelId ? { selectedChannelId: null, rooms: [] } : {}),
    }));
  },
  updateChannelsStatus(map) {
    set({ channelsStatus: map });
  },
}));
export const channelStore = useChannelStore;

// User name → picture URL, filled from occupants and room occupancy; empty URLs never overwrite.
export const usePictureCache = create<{ pictures: Record<string, string>; addPictures(entries: { username: string; avatarUrl?: string | null }[]): void }>()(
  (set) => ({
    pictures: {},
    addPictures(entries) {
      set((s) => {
        let next: Record<string, string> | null = null;
        for (const { username, avatarUrl } of entries) {
          if (!avatarUrl || s.pictures[username] === avatarUrl) continue;
          next ??= { ...s.pictures };
          next[username] = avatarUrl;
        }
        return next ? { pictures: next } : s;
      });
    },
  }),
);
