import { io, type Socket } from 'socket.io-client';
import { apiBaseUrl } from '../config';
import { getSocket, setSocket } from './socket';
import { useVoiceStore, type Occupant, type PendingProducer } from '../../voice/voiceStore';
import { playConnectTone, playDisconnectTone } from '../../voice/cue-player';
import { useChannelStore, usePictureCache, type ChannelsStatus, type StatusMember } from '../../community/channelStore';

export interface JoinAnswer {
  error?: string;
  rtpCapabilities?: unknown;
  currentOccupants?: { userId: string; username: string; avatarUrl: string | null; status?: string }[];
  existingProducers?: PendingProducer[];
}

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

/** Applies a successful "room:join" answer; a refusal changes nothing. */
export function applyJoinAnswer(roomId: string, answer: JoinAnswer | undefined): boolean {
  if (!answer || answer.error) return false;
  const voice = useVoiceStore.getState();
  voice.setCurrentRoom(roomId);
  if (answer.rtpCapabilities) voice.setRtpCapabilities(answer.rtpCapabilities);
  for (const o of answer.currentOccupants ?? []) {
    voice.addOccupant({ userId: o.userId, username: o.username, avatarUrl: o.avatarUrl ?? null, speaking: false, status: o.status });
  }
  usePictureCache.getState().addPictures(answer.currentOccupants ?? []);
  if (answer.existingProducers && answer.existingProducers.length > 0) voice.setPendingProducers(answer.existingProducers);
  return true;
}

export const JOIN_DELAY_MS = 300;

/** Dispatcher's room entry: clear the room at once so voice tears down, then join after a pause. */
export function joinRoom(roomId: string, leaveFirst: boolean): void {
  const socket = getSocket();
  if (!socket) return;
  const previous = useVoiceStore.getState().currentRoomId;
  useVoiceStore.getState().setCurrentRoom(null);
  const join = () =>
    setTimeout(() => {
      socket.emit('room:join', { roomId }, (answer: JoinAnswer) => applyJoinAnswer(roomId, answer));
    }, JOIN_DELAY_MS);
  if (leaveFirst && previous && previous !== roomId) socket.emit('room:leave', { roomId: previous }, () => join());
  else join();
}

/** A join from the room list: leave the current room first, keep it shown until the answer. */
export function joinFromList(roomId: string): void {
  const socket = getSocket();
  const current = useVoiceStore.getState().currentRoomId;
  if (!socket || current === roomId) return;
  const join = () => socket.emit('room:join', { roomId }, (answer: JoinAnswer) => applyJoinAnswer(roomId, answer));
  if (current) socket.emit('room:leave', { roomId: current }, () => join());
  else join();
}

export function leaveRoom(): void {
  const socket = getSocket();
  const current = useVoiceStore.getState().currentRoomId;
  if (!current) return;
  socket?.emit('room:leave', { roomId: current }, () => {});
  useVoiceStore.getState().setCurrentRoom(null);
}

export function convertChannelsStatus(raw: Record<string, { channelId: string; members: (string | StatusMember)[] }>): ChannelsStatus {
  const out: ChannelsStatus = {};
  for (const [roomId, entry] of Object.entries(raw ?? {})) {
    out[roomId] = {
      channelId: entry.channelId,
      members: (entry.members ?? []).map((m) => (typeof m === 'string' ? { username: m, avatarUrl: null } : m)),
    };
  }
  return out;
}

/** Listeners in dispatch order. Only features that exist in this build are wired. */
export function registerDispatcher(socket: Socket): void {
  const voice = () => useVoiceStore.getState();

  socket.on('connect', () => {
    const room = voice().currentRoomId;
    if (room) joinRoom(room, false);
  });
  socket.on('room:force-disconnect', () => {
    const room = voice().currentRoomId;
    if (room) socket.emit('room:leave', { roomId: room }, () => {});
    voice().setCurrentRoom(null);
    playDisconnectTone();
  });
  socket.on('room:force-move', (p: { toRoomId?: string }) => {
    if (p?.toRoomId) joinRoom(p.toRoomId, true);
  });
  socket.on('room:user-joined', (p: { userId: string; username: string; avatarUrl: string | null; status?: string }) => {
    const o: Occupant = { userId: p.userId, username: p.username, avatarUrl: p.avatarUrl ?? null, speaking: false, status: p.status ?? 'online' };
    voice().addOccupant(o);
    usePictureCache.getState().addPictures([o]);
  });
  socket.on('room:user-left', (p: { userId: string }) => voice().removeOccupant(p.userId));
  socket.on('room:user-updated', (p: { userId: string; username: string; avatarUrl: string | null }) => {
    voice().updateOccupant(p.userId, { username: p.username, avatarUrl: p.avatarUrl ?? null });
    usePictureCache.getState().addPictures([p]);
  });
  socket.on('sfx:connect', () => playConnectTone());
  socket.on('sfx:disconnect', () => playDisconnectTone());
  socket.on('channels:status', (raw: Record<string, { channelId: string; members: (string | StatusMember)[] }>) => {
    const map = convertChannelsStatus(raw);
    useChannelStore.getState().updateChannelsStatus(map);
    usePictureCache.getState().addPictures(Object.values(map).flatMap((e) => e.members));
  });
  socket.on('user:status-changed', (p: { userId: string; status: string }) => voice().updateOccupant(p.userId, { status: p.status }));
  socket.on('user:speaking', (p: { userId: string; speaking: boolean }) => voice().updateOccupant(p.userId, { speaking: !!p.speaking }));
}

let open: { socket: Socket; token: string } | null = null;

/** Called whenever the session token changes: one connection per token, none without one. */
export function connectRealtime(token: string | null): void {
  if (open && open.token !== token) {
    open.socket.disconnect();
    open = null;
    setSocket(null);
  }
  if (!token || open) return;
  const socket = openSocket(token);
  open = { socket, token };
  setSocket(socket);
  registerDispatcher(socket);
}

// Emitters of this layer; each skips silently without a connection.
export function emitProfileUpdated(newUsername: string, avatarUrl: string | null): void {
  const s = getSocket();
  if (s?.connected) s.emit('user:profile-updated', { newUsername, avatarUrl });
}

export function emitMoveUser(userId: string, fromRoomId: string, toRoomId: string): void {
  if (fromRoomId === toRoomId) return;
  getSocket()?.emit('mod:move-user', { userId, fromRoomId, toRoomId });
}

export function emitDisconnectUser(roomId: string, userId: string): void {
  getSocket()?.emit('mod:disconnect-user', { roomId, userId });
}
