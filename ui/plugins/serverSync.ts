// Keeps the selected channel's installs current: the service tells the channel's followers of a
// change and everyone of a revocation, and forgets who followed at every reconnection.
import type { Socket } from 'socket.io-client';
import { api } from '../core/api/catalogue';
import { getSocket, onSocket } from '../core/realtime/socket';
import { useAuthStore } from '../core/stores/authStore';
import { useChannelStore } from '../community/channels/channelStore';
import { usePluginInstallStore } from './pluginInstallStore';

let stop: (() => void) | null = null;

const selected = () => useChannelStore.getState().selectedChannelId;

function refresh(channelId: string): void {
  usePluginInstallStore
    .getState()
    .fetchForChannel(channelId)
    .catch((e) => console.warn(`[plugins] no pude refrescar installs de ${channelId}:`, e));
}

async function checkRevocations(): Promise<void> {
  const token = useAuthStore.getState().token;
  if (!token) return;
  try {
    const answer = await api.plugins.revocations(token);
    const ids = Array.isArray(answer?.revoked) ? answer.revoked.filter((id): id is string => typeof id === 'string') : [];
    usePluginInstallStore.getState().applyRevocations(ids);
  } catch (e) {
    console.warn('[plugins] no pude consultar revocaciones:', e);
  }
}

/**
 * Starts following the service once (a second start does nothing); the returned function stops
 * it. Started after the session is restored, in the main window only.
 */
export function initPluginServerSync(): () => void {
  if (stop) return () => {};
  // The channel this connection follows; the service forgets it at every reconnection.
  let joined: string | null = null;
  const join = (socket: Socket, channelId: string) => {
    socket.emit('plugins:join', { channelId });
    joined = channelId;
  };
  const attached = new WeakSet<Socket>();
  const listening: { socket: Socket; event: string; fn: (p: unknown) => void }[] = [];
  const listen = (socket: Socket, event: string, fn: (p: unknown) => void) => {
    socket.on(event, fn);
    listening.push({ socket, event, fn });
  };
  const offSocket = onSocket((socket) => {
    if (attached.has(socket)) return;
    attached.add(socket);
    listen(socket, 'plugins:installs-changed', (p: unknown) => {
      const channelId = (p as { channelId?: unknown } | null)?.channelId;
      if (typeof channelId === 'string' && channelId === selected()) refresh(channelId);
    });
    listen(socket, 'plugins:revoked', (p: unknown) => {
      const ids = (p as { pluginIds?: unknown } | null)?.pluginIds;
      if (Array.isArray(ids)) usePluginInstallStore.getState().applyRevocations(ids.filter((id): id is string => typeof id === 'string'));
    });
    listen(socket, 'connect', () => {
      if (getSocket() !== socket) return;
      // What is selected now, which may have changed while the connection was down.
      const channelId = selected();
      joined = null;
      if (channelId) {
        join(socket, channelId);
        refresh(channelId);
      }
      void checkRevocations();
    });
    if (socket.connected) {
      const channelId = selected();
      if (channelId) join(socket, channelId);
      void checkRevocations();
    }
  });

  const offChannel = useChannelStore.subscribe((s, prev) => {
    const next = s.selectedChannelId;
    if (next === prev.selectedChannelId) return;
    const socket = getSocket();
    if (socket?.connected) {
      if (joined && joined !== next) socket.emit('plugins:leave', { channelId: joined });
      if (next) join(socket, next);
      else joined = null;
    }
    if (next) refresh(next);
  });

  const first = selected();
  if (first) {
    const socket = getSocket();
    if (socket?.connected && joined !== first) join(socket, first);
    refresh(first);
  }

  const mine = () => {
    offSocket();
    offChannel();
    for (const l of listening) l.socket.off(l.event, l.fn);
    const socket = getSocket();
    if (joined && socket?.connected) socket.emit('plugins:leave', { channelId: joined });
    stop = null;
  };
  stop = mine;
  return () => {
    if (stop === mine) mine();
  };
}
