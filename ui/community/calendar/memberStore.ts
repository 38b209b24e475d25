// The channel's members as the calendar needs them: names and pictures for the grid, and the own
// role for what the events list offers. A failed load leaves what was there.
import { create } from 'zustand';
import { api } from '../../core/api/catalogue';
import type { ChannelRole, Member } from '../../core/api/types';
import { useAuthStore } from '../../core/stores/authStore';
import { isMember } from '../presence/barMembers';

interface CalendarMembersState {
  membersByChannel: Record<string, Member[]>;
  /** Loads the channel's members; rejects with the service's error. */
  load(channelId: string): Promise<void>;
  reset(): void;
}

const loadSeq: Record<string, number> = {};

export const useCalendarMembers = create<CalendarMembersState>()((set) => ({
  membersByChannel: {},
  async load(channelId) {
    const seq = (loadSeq[channelId] = (loadSeq[channelId] ?? 0) + 1);
    const answer = await api.channels.members(channelId, useAuthStore.getState().token);
    if (seq !== loadSeq[channelId]) return;
    const members = Array.isArray(answer) ? answer.filter(isMember) : [];
    set((s) => ({ membersByChannel: { ...s.membersByChannel, [channelId]: members } }));
  },
  reset() {
    for (const k of Object.keys(loadSeq)) loadSeq[k]++;
    set({ membersByChannel: {} });
  },
}));

const ROLES: ChannelRole[] = ['owner', 'admin', 'member'];

/** The user's role in the loaded list; "member" until it says otherwise. */
export function roleIn(members: Member[] | undefined, userId: string | null | undefined): ChannelRole {
  const role = userId ? members?.find((m) => m.id === userId)?.role : undefined;
  return role && ROLES.includes(role) ? role : 'member';
}
