// For tests: a stand-in for the realtime connection that records emits and fires events.
import type { Socket } from 'socket.io-client';

export type FakeHandler = (...args: unknown[]) => void;
export interface Emitted<P = unknown> {
  event: string;
  payload: P;
  ack?: FakeHandler;
}

/**
 * `P`: the payload type the test reads back from `emitted`. `answers`: events whose acknowledgement
 * the fake gives at once, with that answer; others wait for the test to call `ack`.
 */
export function fakeSocket<P = unknown>({ answers = {} }: { answers?: Record<string, unknown> } = {}) {
  const handlers: Record<string, FakeHandler[]> = {};
  const emitted: Emitted<P>[] = [];
  const socket = {
    connected: true,
    on(event: string, fn: FakeHandler) {
      (handlers[event] ??= []).push(fn);
      return socket;
    },
    off(event: string, fn: FakeHandler) {
      handlers[event] = (handlers[event] ?? []).filter((h) => h !== fn);
      return socket;
    },
    emit(event: string, payload: P, ack?: FakeHandler) {
      emitted.push({ event, payload, ack });
      if (ack && Object.prototype.hasOwnProperty.call(answers, event)) ack(answers[event]);
      return socket;
    },
  };
  const fire = (event: string, payload?: unknown) => (handlers[event] ?? []).forEach((h) => h(payload));
  return { socket: socket as unknown as Socket, raw: socket, emitted, fire };
}
