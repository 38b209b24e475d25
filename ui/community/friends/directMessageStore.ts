import { create } from 'zustand';
import { api } from '../../core/api/catalogue';
import { getSocket } from '../../core/realtime/socket';
import { useAuthStore } from '../../core/stores/authStore';
import type { Conversation, DirectMessage } from './types';

export interface Thread {
  messages: DirectMessage[];
  hasMore: boolean;
  loaded: boolean;
}

export interface DirectMessageState {
  threads: Record<string, Thread>;
  /** Only counts above zero are kept. */
  unread: Record<string, number>;
  /** Most recent first. */
  conversations: Conversation[];
  openPeers: Set<string>;
  seedFromServer(): Promise<void>;
  loadHistory(peerId: string, before?: string): void;
  send(peerId: string, content: string): void;
  markRead(peerId: string): void;
  setPeerOpen(peerId: string, open: boolean): void;
  applyIncoming(message: DirectMessage, ownUserId: string | null | undefined): void;
  applyRead(peerId: string): void;
  reset(): void;
}

type HistoryAnswer = { error?: unknown; messages?: DirectMessage[]; hasMore?: boolean } | undefined;

const withoutKey = <T>(record: Record<string, T>, key: string): Record<string, T> => {
  if (!(key in record)) return record;
  const next = { ...record };
  delete next[key];
  return next;
};

const empty = () => ({ threads: {}, unread: {}, conversations: [] as Conversation[], openPeers: new Set<string>() });

export const useDirectMessageStore = create<DirectMessageState>()((set, get) => ({
  ...empty(),

  async seedFromServer() {
    try {
      const list = await api.dms.conversations(useAuthStore.getState().token);
      if (!Array.isArray(list)) return;
      const unread: Record<string, number> = {};
      const conversations = list.map(({ unread: count, ...c }) => {
        if (count > 0) unread[c.peerId] = count;
        return c;
      });
      set({ conversations, unread });
    } catch {
      // Kept as it was; the next connection tries again.
    }
  },

  loadHistory(peerId, before) {
    const socket = getSocket();
    if (!socket) return;
    const payload = before === undefined ? { withUserId: peerId } : { withUserId: peerId, before };
    socket.emit('dm:history', payload, (answer: HistoryAnswer) => {
      if (!answer || answer.error || !Array.isArray(answer.messages)) return;
      const page = answer.messages;
      set((s) => {
        const existing = s.threads[peerId];
        const messages = before !== undefined && existing ? [...page, ...existing.messages] : page;
        return { threads: { ...s.threads, [peerId]: { messages, hasMore: answer.hasMore ?? false, loaded: true } } };
      });
    });
  },

  send(peerId, content) {
    // Shown when the service sends it back as "dm:message".
    getSocket()?.emit('dm:send', { toUserId: peerId, content });
  },

  markRead(peerId) {
    getSocket()?.emit('dm:read', { withUserId: peerId });
    set((s) => ({ unread: withoutKey(s.unread, peerId) }));
  },

  setPeerOpen(peerId, open) {
    set((s) => {
      if (s.openPeers.has(peerId) === open) return s;
      const openPeers = new Set(s.openPeers);
      if (open) openPeers.add(peerId);
      else openPeers.delete(peerId);
      return { openPeers };
    });
  },

  applyIncoming(message, ownUserId) {
    const mine = message.fromUserId === ownUserId;
    const peerId = mine ? message.toUserId : message.fromUserId;
    const s = get();
    const thread = s.threads[peerId];
    const threads =
      thread && !thread.messages.some((m) => m.id === message.id)
        ? { ...s.threads, [peerId]: { ...thread, messages: [...thread.messages, message] } }
        : s.threads;
    const previous = s.conversations.find((c) => c.peerId === peerId);
    const entry: Conversation = {
      peerId,
      username: mine ? (previous?.username ?? '') : message.fromUsername,
      avatarUrl: mine ? (previous?.avatarUrl ?? null) : message.fromAvatarUrl,
      lastContent: message.content,
      lastAt: message.createdAt,
      lastIsMine: mine,
    };
    const conversations = [entry, ...s.conversations.filter((c) => c.peerId !== peerId)];
    const countIt = !mine && !s.openPeers.has(peerId);
    const unread = countIt ? { ...s.unread, [peerId]: (s.unread[peerId] ?? 0) + 1 } : s.unread;
    set({ threads, conversations, unread });
    if (!mine && s.openPeers.has(peerId)) get().markRead(peerId);
  },

  applyRead(peerId) {
    set((s) => ({ unread: withoutKey(s.unread, peerId) }));
  },

  reset() {
    set(empty());
  },
}));

export const totalUnread = (unread: Record<string, number>): number => Object.values(unread).reduce((a, b) => a + b, 0);
