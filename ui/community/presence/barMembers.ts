// The members shown in the bar: loaded for the selected channel whenever it changes, reloaded after
// a reconnection, and kept current between loads by the service's join, leave and rename notices.
import { create } from 'zustand';
import { api } from '../../core/api/catalogue';
import type { Member } from '../../core/api/types';

type Change = (members: Member[]) => Member[];

interface BarMembersState {
  channelId: string | null;
  members: Member[];
  loading: boolean;
  /** A failure shows an empty bar; a late answer for another channel, or an older load, is dropped. */
  load(channelId: string | null, token: string | null): Promise<void>;
  /** Loads the shown channel again, keeping the list on screen until the answer comes. */
  reload(token: string | null): Promise<void>;
  joined(channelId: string, member: Member): void;
  left(channelId: string, userId: string): void;
  renamed(userId: string, username: string, avatarUrl: string | null): void;
}

export const isMember = (m: unknown): m is Member => {
  const r = m as Partial<Member> | null;
  return typeof r === 'object' && r !== null && typeof r.id === 'string' && r.id !== '' && typeof r.username === 'string' && r.username !== '';
};

export const addMember = (member: Member): Change => (list) =>
  list.some((m) => m.id === member.id) ? list.map((m) => (m.id === member.id ? member : m)) : [...list, member];
export const dropMember = (userId: string): Change => (list) => list.filter((m) => m.id !== userId);
export const renameMember = (userId: string, username: string, avatarUrl: string | null): Change => (list) =>
  list.map((m) => (m.id === userId ? { ...m, username, avatarUrl } : m));

// Notices that arrive while a load is on its way are applied again on top of its answer, which may
// have been read before them.
let loadSeq = 0;
let pending: Change[] = [];

export const useBarMembersStore = create<BarMembersState>()((set, get) => {
  const fetchMembers = async (channelId: string, token: string) => {
    const seq = ++loadSeq;
    pending = [];
    let members: Member[];
    try {
      const answer = await api.channels.members(channelId, token);
      members = Array.isArray(answer) ? answer.filter(isMember) : [];
    } catch {
      members = [];
    }
    if (seq !== loadSeq || get().channelId !== channelId) return;
    members = pending.reduce((list, change) => change(list), members);
    pending = [];
    set({ members, loading: false });
  };

  /** Applies a notice now, and again to the answer of a load in flight. */
  const apply = (change: Change) => {
    if (get().loading) pending.push(change);
    set({ members: change(get().members) });
  };

  return {
    channelId: null,
    members: [],
    loading: false,
    async load(channelId, token) {
      set({ channelId, members: [], loading: !!channelId && !!token });
      if (!channelId || !token) {
        loadSeq++;
        return;
      }
      await fetchMembers(channelId, token);
    },
    async reload(token) {
      const { channelId } = get();
      if (!channelId || !token) return;
      set({ loading: true });
      await fetchMembers(channelId, token);
    },
    joined(channelId, member) {
      if (channelId === get().channelId && isMember(member)) apply(addMember(member));
    },
    left(channelId, userId) {
      if (channelId === get().channelId) apply(dropMember(userId));
    },
    renamed(userId, username, avatarUrl) {
      apply(renameMember(userId, username, avatarUrl));
    },
  };
});
