import { create } from 'zustand';
import { api } from '../../core/api/catalogue';
import { useAuthStore } from '../../core/stores/authStore';
import type { OwnStatus } from '../../core/people/ownStatus';
import type { Friend, FriendRequest } from './types';

export interface FriendsState {
  friends: Friend[];
  incoming: FriendRequest[];
  outgoing: FriendRequest[];
  loaded: boolean;
  error: string | null;
  refresh(): Promise<void>;
  /** Nothing on success, else the text to show. */
  sendRequest(username: string): Promise<string | undefined>;
  acceptRequest(friendshipId: string): Promise<void>;
  removeFriend(userId: string): Promise<void>;
  reset(): void;
}

export const FRIENDS_REFRESH_MS = 30_000;

const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));
const token = () => useAuthStore.getState().token;
const list = <T>(v: unknown): T[] => (Array.isArray(v) ? (v as T[]) : []);

const empty = { friends: [] as Friend[], incoming: [] as FriendRequest[], outgoing: [] as FriendRequest[], loaded: false, error: null };

export const useFriendsStore = create<FriendsState>()((set, get) => ({
  ...empty,

  async refresh() {
    try {
      const answer = await api.friends.list(token());
      set({
        friends: list<Friend>(answer?.friends),
        incoming: list<FriendRequest>(answer?.incoming),
        outgoing: list<FriendRequest>(answer?.outgoing),
        loaded: true,
        error: null,
      });
    } catch (e) {
      set({ error: messageOf(e) });
    }
  },

  async sendRequest(username) {
    const t = token();
    if (!t) return 'Sin sesión';
    try {
      await api.friends.sendRequest(username, t);
    } catch (e) {
      return messageOf(e);
    }
    await get().refresh();
    return undefined;
  },

  async acceptRequest(friendshipId) {
    // Refreshed whatever the answer: the request may have been withdrawn meanwhile.
    try {
      await api.friends.acceptRequest(friendshipId, token());
    } catch {
      /* the list shows what is true now */
    }
    await get().refresh();
  },

  async removeFriend(userId) {
    try {
      await api.friends.remove(userId, token());
    } catch {
      /* the list shows what is true now */
    }
    await get().refresh();
  },

  reset() {
    set(empty);
  },
}));

/** What a friend's dot shows: the status only while online. */
export function shownStatus(friend: Pick<Friend, 'online' | 'status'>): OwnStatus {
  if (!friend.online) return 'offline';
  const s = friend.status ?? 'online';
  return (['online', 'afk', 'dnd', 'invisible', 'offline'] as const).includes(s as OwnStatus) ? (s as OwnStatus) : 'online';
}

/** Refreshes now and every 30 seconds until the returned function is called (the friends window). */
export function watchFriends(): () => void {
  void useFriendsStore.getState().refresh();
  const timer = setInterval(() => void useFriendsStore.getState().refresh(), FRIENDS_REFRESH_MS);
  return () => clearInterval(timer);
}

export const sendFriendRequest = (username: string) => useFriendsStore.getState().sendRequest(username);

/** Where the user stands with another user, as the last list said. */
export function relationWith(userId: string): 'friend' | 'outgoing' | 'incoming' | 'none' {
  const s = useFriendsStore.getState();
  if (s.friends.some((f) => f.id === userId)) return 'friend';
  if (s.outgoing.some((r) => r.id === userId)) return 'outgoing';
  if (s.incoming.some((r) => r.id === userId)) return 'incoming';
  return 'none';
}
