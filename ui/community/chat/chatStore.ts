// Channel and room chats: the loaded messages of each scope, who is typing, and the realtime calls.
import { create } from 'zustand';
import { getSocket } from '../../core/realtime/socket';

export interface ChatMessage {
  id: string;
  channelId: string;
  roomId: string | null;
  userId: string;
  username: string;
  avatarUrl: string | null;
  content: string;
  createdAt: string;
}

/** A message the service never took: kept with its text until it is sent again or discarded. */
export interface UnsentMessage {
  localId: string;
  content: string;
  /** A retry is on its way. */
  sending: boolean;
  /** Why the last try failed, when the service said so. */
  error?: string;
}

export interface ChatScope {
  messages: ChatMessage[];
  hasMore: boolean;
  loading: boolean;
  loadedOnce: boolean;
}

export const PAGE_LIMIT = 50;
export const GUARD_MS = 5000;
export const TYPING_TTL_MS = 4000;
export const MAX_MESSAGE_LENGTH = 2000;

export const scopeKey = (channelId: string, roomId: string | null | undefined) => (roomId ? `room:${roomId}` : `channel:${channelId}`);
export const messageScope = (m: Pick<ChatMessage, 'channelId' | 'roomId'>) => scopeKey(m.channelId, m.roomId);

const EMPTY: ChatScope = Object.freeze({ messages: [], hasMore: false, loading: false, loadedOnce: false }) as ChatScope;
export const readScope = (scopes: Record<string, ChatScope>, key: string): ChatScope => scopes[key] ?? EMPTY;

const byTime = (a: ChatMessage, b: ChatMessage) => (a.createdAt < b.createdAt ? -1 : a.createdAt > b.createdAt ? 1 : 0);

/** Where a chat lives on the service; `roomId` null for the channel chat. */
export interface ChatTarget {
  channelId: string;
  roomId: string | null;
}

export interface HistoryAnswer {
  error?: string;
  messages?: ChatMessage[];
  hasMore?: boolean;
}

interface ChatState {
  scopes: Record<string, ChatScope>;
  /** Per scope, oldest first. */
  unsent: Record<string, UnsentMessage[]>;
  setHistory(scope: string, messages: ChatMessage[], hasMore: boolean): void;
  prependHistory(scope: string, messages: ChatMessage[], hasMore: boolean): void;
  mergeHistory(scope: string, messages: ChatMessage[]): void;
  appendMessage(message: ChatMessage): void;
  removeMessage(id: string, scope: string): void;
  /** Shows a user's new name and picture on every loaded message of theirs. */
  renameUser(userId: string, username: string, avatarUrl: string | null): void;
  setLoading(scope: string, loading: boolean): void;
  reset(scope?: string): void;

  join(target: ChatTarget): void;
  leave(target: ChatTarget): void;
  loadLatest(target: ChatTarget): void;
  mergeLatest(target: ChatTarget): void;
  loadOlder(target: ChatTarget): void;
  /** Resolves with the service's answer, or null when nothing was sent (no connection). */
  send(target: ChatTarget, content: string): Promise<{ error?: string } | null>;
  sendTyping(target: ChatTarget, typing: boolean): void;
  /** Resolves with the service's answer, or null when there is no connection or no answer in time. */
  deleteMessage(id: string): Promise<{ error?: string } | null>;
  /** Keeps a message that could not be sent in its scope's list, marked unsent. */
  keepUnsent(target: ChatTarget, content: string, error?: string): void;
  /** Sends an unsent message again; it leaves the list once the service takes it. */
  retryUnsent(target: ChatTarget, localId: string): Promise<void>;
  discardUnsent(target: ChatTarget, localId: string): void;
}

export const EMPTY_UNSENT: readonly UnsentMessage[] = Object.freeze([]);
let unsentCounter = 0;

// Emits are skipped while there is no connection; the socket would otherwise queue them.
function connected() {
  const s = getSocket();
  return s?.connected ? s : null;
}

function ask<T>(event: string, payload: unknown): Promise<T | null> {
  const s = connected();
  if (!s) return Promise.resolve(null);
  return new Promise((resolve) => s.emit(event, payload, (answer: T) => resolve(answer ?? ({} as T))));
}

/** Like `ask`, but null also when the service does not answer within the guard time. */
function askWithin<T>(event: string, payload: unknown, ms = GUARD_MS): Promise<T | null> {
  return new Promise((resolve) => {
    const guard = setTimeout(() => resolve(null), ms);
    void ask<T>(event, payload).then((answer) => {
      clearTimeout(guard);
      resolve(answer);
    });
  });
}

const usable = (a: HistoryAnswer | null): a is HistoryAnswer & { messages: ChatMessage[] } => !!a && !a.error && Array.isArray(a.messages);

export const useChatStore = create<ChatState>()((set, get) => {
  const patch = (scope: string, change: Partial<ChatScope>) =>
    set((s) => ({ scopes: { ...s.scopes, [scope]: { ...readScope(s.scopes, scope), ...change } } }));

  /** A history request with its guard: the loading mark never outlives 5 seconds. */
  const page = (target: ChatTarget, before: string | undefined, apply: (a: HistoryAnswer & { messages: ChatMessage[] }) => void) => {
    const scope = scopeKey(target.channelId, target.roomId);
    if (!connected()) return;
    get().setLoading(scope, true);
    const guard = setTimeout(() => get().setLoading(scope, false), GUARD_MS);
    void ask<HistoryAnswer>('chat:history', { ...target, limit: PAGE_LIMIT, ...(before ? { before } : {}) }).then((answer) => {
      clearTimeout(guard);
      if (usable(answer)) apply(answer);
      else get().setLoading(scope, false);
    });
  };

  const editUnsent = (target: ChatTarget, edit: (list: UnsentMessage[]) => UnsentMessage[]) =>
    set((s) => {
      const scope = scopeKey(target.channelId, target.roomId);
      const list = edit(s.unsent[scope] ?? []);
      const unsent = { ...s.unsent };
      if (list.length) unsent[scope] = list;
      else delete unsent[scope];
      return { unsent };
    });

  return {
    scopes: {},
    unsent: {},
    setHistory(scope, messages, hasMore) {
      patch(scope, { messages: [...messages].sort(byTime), hasMore, loading: false, loadedOnce: true });
    },
    prependHistory(scope, messages, hasMore) {
      const current = readScope(get().scopes, scope).messages;
      const known = new Set(current.map((m) => m.id));
      const older = messages.filter((m) => !known.has(m.id)).sort(byTime);
      patch(scope, { messages: [...older, ...current], hasMore, loading: false });
    },
    mergeHistory(scope, messages) {
      const current = readScope(get().scopes, scope).messages;
      const known = new Set(current.map((m) => m.id));
      const fresh = messages.filter((m) => !known.has(m.id));
      if (fresh.length === 0) return;
      patch(scope, { messages: [...current, ...fresh].sort(byTime) });
    },
    appendMessage(message) {
      const scope = messageScope(message);
      const current = readScope(get().scopes, scope).messages;
      if (current.some((m) => m.id === message.id)) return;
      patch(scope, { messages: [...current, message] });
    },
    removeMessage(id, scope) {
      const current = readScope(get().scopes, scope).messages;
      if (!current.some((m) => m.id === id)) return;
      patch(scope, { messages: current.filter((m) => m.id !== id) });
    },
    renameUser(userId, username, avatarUrl) {
      const scopes: Record<string, ChatScope> = {};
      let changed = false;
      for (const [key, scope] of Object.entries(get().scopes)) {
        if (!scope.messages.some((m) => m.userId === userId && (m.username !== username || m.avatarUrl !== avatarUrl))) {
          scopes[key] = scope;
          continue;
        }
        changed = true;
        scopes[key] = { ...scope, messages: scope.messages.map((m) => (m.userId === userId ? { ...m, username, avatarUrl } : m)) };
      }
      if (changed) set({ scopes });
    },
    setLoading(scope, loading) {
      patch(scope, { loading });
    },
    reset(scope) {
      if (scope === undefined) return set({ scopes: {}, unsent: {} });
      set((s) => {
        const scopes = { ...s.scopes };
        delete scopes[scope];
        return { scopes };
      });
    },

    join(target) {
      connected()?.emit('chat:join', target);
    },
    leave(target) {
      connected()?.emit('chat:leave', target);
    },
    loadLatest(target) {
      page(target, undefined, (a) => get().setHistory(scopeKey(target.channelId, target.roomId), a.messages, !!a.hasMore));
    },
    mergeLatest(target) {
      const scope = scopeKey(target.channelId, target.roomId);
      void ask<HistoryAnswer>('chat:history', { ...target, limit: PAGE_LIMIT }).then((a) => {
        if (usable(a) && a.messages.length > 0) get().mergeHistory(scope, a.messages);
      });
    },
    loadOlder(target) {
      const scope = scopeKey(target.channelId, target.roomId);
      const oldest = readScope(get().scopes, scope).messages[0];
      if (!oldest) return;
      page(target, oldest.createdAt, (a) => get().prependHistory(scope, a.messages, !!a.hasMore));
    },
    send(target, content) {
      return ask<{ error?: string }>('chat:send', { ...target, content });
    },
    sendTyping(target, typing) {
      connected()?.emit('chat:typing', { ...target, typing });
    },
    deleteMessage(id) {
      return askWithin<{ error?: string }>('chat:delete', { messageId: id });
    },
    keepUnsent(target, content, error) {
      const entry: UnsentMessage = { localId: `unsent-${++unsentCounter}`, content, sending: false, ...(error ? { error } : {}) };
      editUnsent(target, (list) => [...list, entry]);
    },
    async retryUnsent(target, localId) {
      const scope = scopeKey(target.channelId, target.roomId);
      const entry = get().unsent[scope]?.find((u) => u.localId === localId);
      if (!entry || entry.sending) return;
      const mark = (change: Partial<UnsentMessage>) =>
        editUnsent(target, (list) => list.map((u) => (u.localId === localId ? { ...u, ...change } : u)));
      mark({ sending: true, error: undefined });
      const answer = await askWithin<{ error?: string }>('chat:send', { ...target, content: entry.content });
      if (answer && !answer.error) editUnsent(target, (list) => list.filter((u) => u.localId !== localId));
      else mark({ sending: false, ...(answer?.error ? { error: answer.error } : {}) });
    },
    discardUnsent(target, localId) {
      editUnsent(target, (list) => list.filter((u) => u.localId !== localId));
    },
  };
});

export interface TypingEntry {
  userId: string;
  username: string;
  expiresAt: number;
}

interface TypingState {
  typing: Record<string, TypingEntry[]>;
  setTyping(scope: string, userId: string, username: string, typing: boolean, now?: number): void;
  sweep(now?: number): void;
  clear(): void;
}

let sweeper: ReturnType<typeof setInterval> | undefined;

export const useTypingStore = create<TypingState>()((set, get) => ({
  typing: {},
  setTyping(scope, userId, username, typing, now = Date.now()) {
    const others = (get().typing[scope] ?? []).filter((e) => e.userId !== userId);
    const list = typing ? [...others, { userId, username, expiresAt: now + TYPING_TTL_MS }] : others;
    const next = { ...get().typing };
    if (list.length) next[scope] = list;
    else delete next[scope];
    set({ typing: next });
    // Runs only while someone is typing somewhere.
    if (Object.keys(next).length && sweeper === undefined) sweeper = setInterval(() => get().sweep(), 1000);
  },
  sweep(now = Date.now()) {
    const next: Record<string, TypingEntry[]> = {};
    let changed = false;
    for (const [scope, list] of Object.entries(get().typing)) {
      const alive = list.filter((e) => e.expiresAt > now);
      if (alive.length !== list.length) changed = true;
      if (alive.length) next[scope] = alive;
    }
    if (changed) set({ typing: next });
    if (!Object.keys(next).length && sweeper !== undefined) {
      clearInterval(sweeper);
      sweeper = undefined;
    }
  },
  clear() {
    set({ typing: {} });
  },
}));

/** The line under the messages for the others typing in a scope; empty when nobody is. */
export function typingText(entries: TypingEntry[]): string {
  if (entries.length === 0) return '';
  if (entries.length === 1) return `${entries[0].username} está escribiendo…`;
  if (entries.length === 2) return `${entries[0].username} y ${entries[1].username} están escribiendo…`;
  return `${entries.length} personas están escribiendo…`;
}

/** "HH:MM" today, else day/month and the time. */
export function messageTime(iso: string, now = new Date()): string {
  const d = new Date(iso);
  if (Number.isNaN(d.getTime())) return '';
  const two = (n: number) => String(n).padStart(2, '0');
  const hm = `${two(d.getHours())}:${two(d.getMinutes())}`;
  const today = d.getFullYear() === now.getFullYear() && d.getMonth() === now.getMonth() && d.getDate() === now.getDate();
  return today ? hm : `${d.getDate()}/${d.getMonth() + 1} ${hm}`;
}
