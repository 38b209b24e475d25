import type { Socket } from 'socket.io-client';

// The one slot through which every feature reaches the realtime connection.
let current: Socket | null = null;
const observers = new Set<(s: Socket) => void>();

export function getSocket(): Socket | null {
  return current;
}

export function setSocket(socket: Socket | null): void {
  current = socket;
  if (socket) for (const fn of observers) fn(socket);
}

export function onSocket(callback: (s: Socket) => void): () => void {
  observers.add(callback);
  if (current) callback(current);
  return () => observers.delete(callback);
}
