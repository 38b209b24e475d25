import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { savedStorage } from '../../core/persist';
import { api } from '../../core/api/catalogue';
import type { Channel, ChannelRole, Member, Room } from '../../core/api/types';
import { useAuthStore } from '../../core/stores/authStore';

export interface StatusMember {
  username: string;
  avatarUrl: string | null;
  status?: string;
  muted?: boolean;
  deafened?: boolean;
}
export type ChannelsStatus = Record<string, { channelId: string; members: StatusMember[] }>;
export type MemberRole = Exclude<ChannelRole, 'owner'>;

export interface ChannelState {
  channels: Channel[];
  selectedChannelId: string | null;
  rooms: Room[];
  /** Members of the selected channel; null until loaded. */
  members: Member[] | null;
  channelsStatus: ChannelsStatus;
  fetchChannels(): Promise<void>;
  fetchRooms(channelId: string): Promise<void>;
  selectChannel(channelId: string): Promise<void>;
  clearSelectedChannel(): void;
  addChannel(channel: Channel): void;
  createChannel(name: string): Promise<Channel>;
  joinChannel(inviteCode: string): Promise<Channel>;
  saveChannel(channelId: string, changes: { name?: string; imageUrl?: string | null }): Promise<void>;
  deleteChannel(channelId: string): Promise<void>;
  leaveChannel(channelId: string): Promise<void>;
  fetchMembers(channelId: string): Promise<void>;
  forgetMembers(): void;
  setMemberRole(channelId: string, userId: string, role: MemberRole): Promise<void>;
  /** Takes the member off the list at once; settles when the service answered, never rejecting. */
  kickMember(channelId: string, userId: string): Promise<void>;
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

export const SELECTED_CHANNEL_KEY = 'zefra-selected-channel';

export const useChannelStore = create<ChannelState>()(
  persist(
    (set, get) => ({
      channels: [],
      selectedChannelId: null,
      rooms: [],
      members: null,
      channelsStatus: {},

      async fetchChannels() {
        const t = token();
        if (!t) return;
        let channels: Channel[];
        try {
          channels = await api.channels.list(t);
        } catch {
          return; // background load: the list stays
        }
        set({ channels });
        // The channel kept from the last run comes back with its rooms, if the user still belongs to it.
        const selected = get().selectedChannelId;
        if (selected && get().rooms.length === 0) {
          if (channels.some((c) => c.id === selected)) await get().fetchRooms(selected);
          else get().clearSelectedChannel();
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
        set({ selectedChannelId: null, rooms: [], members: null });
      },
      addChannel(channel) {
        set((s) => ({ channels: [...s.channels, channel] }));
      },
      // The calls below go out even without a token: the service's refusal is what the page shows.
      // A channel just made or joined is where the user wants to be next.
      async createChannel(name) {
        const channel = await api.channels.create(name, token());
        get().addChannel(channel);
        void get().selectChannel(channel.id);
        return channel;
      },
      async joinChannel(inviteCode) {
        const channel = await api.channels.join(inviteCode, token());
        get().addChannel(channel);
        void get().selectChannel(channel.id);
        return channel;
      },
      async saveChannel(channelId, changes) {
        get().updateChannel(await api.channels.updateChannel(channelId, changes, token()));
      },
      async deleteChannel(channelId) {
        await api.channels.deleteChannel(channelId, token());
        get().removeChannel(channelId);
        get().clearSelectedChannel();
      },
      async leaveChannel(channelId) {
        await api.channels.leaveChannel(channelId, token());
        get().removeChannel(channelId);
        get().clearSelectedChannel();
      },
      async fetchMembers(channelId) {
        try {
          const members = await api.channels.members(channelId, token());
          if (get().selectedChannelId === channelId) set({ members });
        } catch (e) {
          // A failure for a channel no longer selected is nobody's concern.
          if (get().selectedChannelId === channelId) throw e;
        }
      },
      forgetMembers() {
        set({ members: null });
      },
      async setMemberRole(channelId, userId, role) {
        await api.channels.updateMemberRole(channelId, userId, role, token());
        if (get().selectedChannelId !== channelId) return;
        set((s) => ({ members: s.members?.map((m) => (m.id === userId ? { ...m, role } : m)) ?? s.members }));
      },
      kickMember(channelId, userId) {
        // A refused kick is not reported: the member is gone from the page either way.
        const answered = api.channels.kickMember(channelId, userId, token()).catch(() => {});
        set((s) => ({ members: s.members?.filter((m) => m.id !== userId) ?? s.members }));
        return answered;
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
          ...(s.selectedChannelId === channelId ? { selectedChannelId: null, rooms: [], members: null } : {}),
        }));
      },
      updateChannelsStatus(map) {
        set({ channelsStatus: map });
      },
    }),
    {
      // Only the choice is kept, so a reload opens the same channel.
      name: SELECTED_CHANNEL_KEY,
      version: 0,
      storage: savedStorage<Pick<ChannelState, 'selectedChannelId'>>(),
      partialize: (s) => ({ selectedChannelId: s.selectedChannelId }),
      merge: (saved, current) => {
        const id = (saved as { selectedChannelId?: unknown } | undefined)?.selectedChannelId;
        return { ...current, selectedChannelId: typeof id === 'string' ? id : null };
      },
    },
  ),
);
export const channelStore = useChannelStore;

