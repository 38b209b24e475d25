import { io, type Socket } from 'socket.io-client';
import { apiBaseUrl } from '../config';
import { getSocket, setSocket } from './socket';
import { attachRealtimeListeners } from './listeners';
import { followConnection, forgetConnection } from './connection';

export function openSocket(token: string): Socket {
  return io(apiBaseUrl, {
    path: '/socket.io',
    auth: { token },
    reconnection: true,
    reconnectionAttempts: Infinity,
    reconnectionDelay: 1000,
    reconnectionDelayMax: 5000,
    randomizationFactor: 0.5,
    timeout: 20000,
    // Long-polling first, upgraded to whatever the service offers.
    transports: ['polling', 'websocket', 'webtransport'],
    upgrade: true,
  });
}

let open: { socket: Socket; token: string } | null = null;

/** Called whenever the session token changes: one connection per token, none without one. */
export function connectRealtime(token: string | null): void {
  if (open && open.token !== token) {
    open.socket.disconnect();
    open = null;
    setSocket(null);
    forgetConnection();
  }
  if (!token || open) return;
  const socket = openSocket(token);
  open = { socket, token };
  followConnection(socket);
  attachRealtimeListeners(socket);
  setSocket(socket);
}

/** Tells the people who share a room or channel with this user of a new name or picture; skipped offline. */
export function emitProfileUpdated(newUsername: string, avatarUrl: string | null): void {
  const s = getSocket();
  if (s?.connected) s.emit('user:profile-updated', { newUsername, avatarUrl });
}
