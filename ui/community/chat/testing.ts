// Test helpers: a socket that records emits and fires events, and message records.
import type { Socket } from 'socket.io-client';
import type { ChatMessage } from './chatStore';

type Handler = (...args: unknown[]) => void;

export function fakeSocket() {
  const handlers: Record<string, Handler[]> = {};
  const emitted: { event: string; payload: Record<string, unknown>; ack?: Handler }[] = [];
  const socket = {
    connected: true,
    on(event: string, fn: Handler) {
      (handlers[event] ??= []).push(fn);
      return socket;
    },
    off(event: string, fn: Handler) {
      handlers[event] = (handlers[event] ?? []).filter((h) => h !== fn);
      return socket;
    },
    emit(event: string, payload: Record<string, unknown>, ack?: Handler) {
      emitted.push({ event, payload, ack });
      return socket;
    },
  };
  const fire = (event: string, payload?: unknown) => (handlers[event] ?? []).forEach((h) => h(payload));
  return { socket, emitted, fire, asSocket: socket as unknown as Socket };
}

let n = 0;
export const msg = (id: string, minute: number, over: Partial<ChatMessage> = {}): ChatMessage => ({
  id,
  channelId: 'c1',
  roomId: null,
  userId: `u-${id}`,
  username: `user ${id}`,
  avatarUrl: null,
  content: `text ${id} ${n++}`,
  createdAt: new Date(Date.UTC(2026, 0, 1, 10, minute)).toISOString(),
  ...over,
});

