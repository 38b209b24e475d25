// Sending to the service's board scopes. Without a live connection nothing is sent: the boards go
// on working locally, and an emit buffered while offline would reach the service before the
// re-join and be refused anyway. Returns whether it went out.
import { getSocket } from '../../core/realtime/socket';

export function emitToBoard(event: string, payload: Record<string, unknown>): boolean {
  const socket = getSocket();
  if (!socket?.connected) return false;
  socket.emit(event, payload);
  return true;
}
