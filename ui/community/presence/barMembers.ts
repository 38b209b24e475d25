// The members shown in the bar: loaded for the selected channel whenever it changes.
import { create } from 'zustand';
import { api } from '../../core/api/catalogue';
import type { Member } from '../../core/api/types';

interface BarMembersState {
  channelId: string | null;
  members: Member[];
  loading: boolean;
  /** A failure shows an empty bar; a late answer for another channel is dropped. */
  load(channelId: string | null, token: string | null): Promise<void>;
}

export const useBarMembersStore = create<BarMembersState>()((set, get) => ({
  channelId: null,
  members: [],
  loading: false,
  async load(channelId, token) {
    set({ channelId, members: [], loading: !!channelId && !!token });
    if (!channelId || !token) return;
    let members: Member[];
    try {
      const answer = await api.channels.members(channelId, token);
      members = Array.isArray(answer) ? answer : [];
    } catch {
      members = [];
    }
    if (get().channelId === channelId) set({ members, loading: false });
  },
}));
