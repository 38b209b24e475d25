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

/** A direct message the service never took: kept with its text until sent again or discarded. */
export interface UnsentDirectMessage {
  localId: string;
  content: string;
  sending: boolean;
  error?: string;
}

/** How long a send waits for the service's answer before it counts as not sent. */
export const SEND_GUARD_MS = 5000;
export const NO_ANSWER_TEXT = 'sin respuesta del servicio';
export const EMPTY_UNSENT_DMS: readonly UnsentDirectMessage[] = Object.freeze([]);

export interface DirectMessageState {
  threads: Record<string, Thread>;
  /** Only counts above zero are kept. */
  unread: Record<string, number>;
  /** Most recent first. */
  conversations: Conversation[];
  openPeers: Set<string>;
  /** Per peer, oldest first. */
  unsent: Record<string, UnsentDirectMessage[]>;
  seedFromServer(): Promise<void>;
  loadHistory(peerId: string, before?: string): void;
  /** Without a connection, a refusal or an answer in time, the text stays in the thread as unsent. */
  send(peerId: string, content: string): void;
  retryUnsent(peerId: string, localId: string): void;
  discardUnsent(peerId: string, localId: string): void;
  /** A message the service announced as deleted replaces the shown one. */
  applyDeleted(message: DirectMessage): void;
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

const empty = () => ({ threads: {}, unread: {}, conversations: [] as Conversation[], openPeers: new Set<string>(), unsent: {} });

let unsentCounter = 0;

type SendAnswer = { error?: unknown } | undefined;

/**
 * Emits one "dm:send" and reports once: true when the service took it, else the reason. A late
 * acceptance after the guard is reported as well, so the caller can drop what it kept.
 */
function trySend(peerId: string, content: string, done: (result: true | string) => void, late: () => void) {
  const socket = getSocket();
  if (!socket?.connected) return done('');
  let timedOut = false;
  const guard = setTimeout(() => {
    timedOut = true;
    done(NO_ANSWER_TEXT);
  }, SEND_GUARD_MS);
  socket.emit('dm:send', { toUserId: peerId, content }, (answer: SendAnswer) => {
    const accepted = !answer?.error;
    if (timedOut) {
      if (accepted) late();
      return;
    }
    clearTimeout(guard);
    done(accepted ? true : String(answer?.error));
  });
}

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
    const localId = `dm-unsent-${++unsentCounter}`;
    const keep = (error: string) =>
      set((s) => ({ unsent: { ...s.unsent, [peerId]: [...(s.unsent[peerId] ?? []), { localId, content, sending: false, ...(error ? { error } : {}) }] } }));
    trySend(peerId, content, (result) => result !== true && keep(result), () => get().discardUnsent(peerId, localId));
  },

  retryUnsent(peerId, localId) {
    const entry = get().unsent[peerId]?.find((u) => u.localId === localId);
    if (!entry || entry.sending) return;
    const mark = (change: Partial<UnsentDirectMessage>) =>
      set((s) => ({ unsent: { ...s.unsent, [peerId]: (s.unsent[peerId] ?? []).map((u) => (u.localId === localId ? { ...u, ...change } : u)) } }));
    mark({ sending: true, error: undefined });
    trySend(
      peerId,
      entry.content,
      (result) => (result === true ? get().discardUnsent(peerId, localId) : mark({ sending: false, ...(result ? { error: result } : {}) })),
      () => get().discardUnsent(peerId, localId),
    );
  },

  discardUnsent(peerId, localId) {
    set((s) => {
      const list = (s.unsent[peerId] ?? []).filter((u) => u.localId !== localId);
      const unsent = { ...s.unsent, [peerId]: list };
      if (!list.length) delete unsent[peerId];
      return { unsent };
    });
  },

  applyDeleted(message) {
    const own = useAuthStore.getState().user?.id;
    const peerId = message.fromUserId === own ? message.toUserId : message.fromUserId;
    set((s) => {
      const thread = s.threads[peerId];
      const threads = thread ? { ...s.threads, [peerId]: { ...thread, messages: thread.messages.map((m) => (m.id === message.id ? message : m)) } } : s.threads;
      // The conversation list shows the newest text; a deleted newest shows empty, as the service lists it.
      const last = thread?.messages.at(-1);
      const conversations =
        last?.id === message.id ? s.conversations.map((c) => (c.peerId === peerId ? { ...c, lastContent: '' } : c)) : s.conversations;
      return { threads, conversations };
    });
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
