import type { Socket } from 'socket.io-client';
import { getSocket } from './socket';

// eslint-disable-next-line @typescript-eslint/no-explicit-any -- payloads are shaped by each feature's handler
export type RealtimeHandler = (...args: any[]) => void;

interface Entry {
  event: string;
  handler: RealtimeHandler;
  order: number;
  seq: number;
}

/** Listeners of one event run in this order: lower `order` first, then registration order. */
export const DEFAULT_LISTENER_ORDER = 100;

let entries: Entry[] = [];
let seq = 0;

const sorted = () => [...entries].sort((a, b) => a.order - b.order || a.seq - b.seq);

/**
 * Features register what they listen to once at start-up; every connection opened afterwards gets
 * the listeners in order, and a connection already open gets a late registration at once.
 */
export function registerRealtimeListener(event: string, handler: RealtimeHandler, order = DEFAULT_LISTENER_ORDER): () => void {
  const entry: Entry = { event, handler, order, seq: seq++ };
  entries.push(entry);
  getSocket()?.on(event, handler);
  return () => {
    entries = entries.filter((e) => e !== entry);
    getSocket()?.off(event, handler);
  };
}

/** Registers several listeners of one feature; the returned function removes them all. */
export function registerRealtimeListeners(handlers: Record<string, RealtimeHandler>, order = DEFAULT_LISTENER_ORDER): () => void {
  const removers = Object.entries(handlers).map(([event, handler]) => registerRealtimeListener(event, handler, order));
  return () => removers.forEach((remove) => remove());
}

export function attachRealtimeListeners(socket: Socket): void {
  for (const e of sorted()) socket.on(e.event, e.handler);
}
