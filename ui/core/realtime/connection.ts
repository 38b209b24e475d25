// Whether the realtime connection is up, for what the user sees: a notice while it is down and
// what depends on it shown as stale.
import { create } from 'zustand';
import type { Socket } from 'socket.io-client';

/** "connecting": the first attempt of a session; "down": lost after being up, or never reached. */
export type ConnectionState = 'none' | 'connecting' | 'up' | 'down';

export const useConnectionStore = create<{ state: ConnectionState }>()(() => ({ state: 'none' }));

export const isConnectionDown = () => useConnectionStore.getState().state === 'down';

/** Follows one socket; a socket closed on purpose (sign-out, new token) says nothing. */
export function followConnection(socket: Socket): void {
  useConnectionStore.setState({ state: 'connecting' });
  socket.on('connect', () => useConnectionStore.setState({ state: 'up' }));
  socket.on('disconnect', (reason: string) => {
    if (reason !== 'io client disconnect') useConnectionStore.setState({ state: 'down' });
  });
  socket.on('connect_error', () => useConnectionStore.setState({ state: 'down' }));
}

export function forgetConnection(): void {
  useConnectionStore.setState({ state: 'none' });
}
