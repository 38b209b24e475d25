// Which voice room this user is in: joins, leaves, the rejoin after a reconnection and the
// service's forced moves and disconnects, with the occupants of the room kept in the voice store.
import { getSocket } from '../core/realtime/socket';
import { useAuthStore } from '../core/stores/authStore';
import { registerRealtimeListeners } from '../core/realtime/listeners';
import { usePictureCache } from '../core/people/pictureCache';
import { playConnectTone, playDisconnectTone } from './playback/cue-player';
import { useVoiceStore, type Occupant, type PendingProducer } from './voiceStore';
import { notify } from '../core/ui/notices';
import { peerCues } from './ptt/cues';
import { useChannelStore } from '../community/channels/channelStore';
import { readRoomNames } from '../community/channels/rooms';

/** An occupant as the service describes one; older services send no voice state. */
export interface OccupantRecord {
  userId: string;
  username: string;
  avatarUrl: string | null;
  status?: string;
  muted?: boolean;
  deafened?: boolean;
}

const occupantOf = (o: OccupantRecord): Occupant => ({
  userId: o.userId,
  username: o.username,
  avatarUrl: o.avatarUrl ?? null,
  speaking: false,
  status: o.status ?? 'online',
  muted: o.muted === true,
  deafened: o.deafened === true,
});

export interface JoinAnswer {
  error?: string;
  rtpCapabilities?: unknown;
  currentOccupants?: OccupantRecord[];
  existingProducers?: PendingProducer[];
}

// Counts sign-outs: a room belongs to the session it was joined in, and an answer to a join sent
// in an earlier session must not put the next one in a room.
let session = 0;

/** What the user reads when the service refuses a join for coming too fast after others. */
export const JOIN_TOO_FAST_TEXT = 'Demasiados cambios de sala seguidos; esperá un momento y probá de nuevo';

/**
 * Applies a successful "room:join" answer of this session; a refusal changes nothing, and only
 * one for joining too fast is told, since the user can do something about it.
 */
export function applyJoinAnswer(roomId: string, answer: JoinAnswer | undefined, sentInSession = session): boolean {
  if (sentInSession !== session) return false;
  if (answer?.error === 'rate_limited') notify(JOIN_TOO_FAST_TEXT);
  if (!answer || answer.error) return false;
  const voice = useVoiceStore.getState();
  voice.setCurrentRoom(roomId);
  if (answer.rtpCapabilities) voice.setRtpCapabilities(answer.rtpCapabilities);
  for (const o of answer.currentOccupants ?? []) voice.addOccupant(occupantOf(o));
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
  const sent = session;
  const join = () =>
    setTimeout(() => {
      if (sent !== session) return;
      socket.emit('room:join', { roomId }, (answer: JoinAnswer) => applyJoinAnswer(roomId, answer, sent));
    }, JOIN_DELAY_MS);
  if (leaveFirst && previous && previous !== roomId) socket.emit('room:leave', { roomId: previous }, () => join());
  else join();
}

/** A join from the room list: leave the current room first, keep it shown until the answer. */
export function joinFromList(roomId: string): void {
  const socket = getSocket();
  const current = useVoiceStore.getState().currentRoomId;
  if (!socket || current === roomId) return;
  const sent = session;
  const join = () => socket.emit('room:join', { roomId }, (answer: JoinAnswer) => applyJoinAnswer(roomId, answer, sent));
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

/**
 * The end of a session (sign-out, or a token the service rejected) ends its room with the leave
 * tone, so that the next session starts in no room and its first connection rejoins nothing.
 */
export function endRoomWithSession(): () => void {
  return useAuthStore.subscribe((s, prev) => {
    if (!prev.token || s.token) return;
    session++;
    const room = useVoiceStore.getState().currentRoomId;
    if (!room) return;
    getSocket()?.emit('room:leave', { roomId: room }, () => {});
    useVoiceStore.getState().setCurrentRoom(null);
    playDisconnectTone();
  });
}

// What the user is told; the name of who did it comes only from services that send it.
export const movedText = (room: string, by?: string) => (by ? `${by} te movió a la sala ${room}` : `Te movieron a la sala ${room}`);
export const disconnectedText = (by?: string) => (by ? `${by} te desconectó de la sala` : 'Te desconectaron de la sala');

function roomDisplayName(roomId: string): string {
  const room = useChannelStore.getState().rooms.find((r) => r.id === roomId);
  return readRoomNames()[roomId] ?? room?.name ?? 'otra sala';
}

// Moderation of the room list; each skips silently without a connection.
export function emitMoveUser(userId: string, fromRoomId: string, toRoomId: string): void {
  if (fromRoomId === toRoomId) return;
  getSocket()?.emit('mod:move-user', { userId, fromRoomId, toRoomId });
}

export function emitDisconnectUser(roomId: string, userId: string): void {
  getSocket()?.emit('mod:disconnect-user', { roomId, userId });
}

/**
 * Tells the room the local mute and deafen: on entering a room (the service forgets them with each
 * stay) and on every change while in one. Returns the unsubscribe function.
 */
export function startVoiceStateSync(): () => void {
  let sent: { roomId: string; muted: boolean; deafened: boolean } | null = null;
  const sync = () => {
    const { currentRoomId: roomId, hardMuted: muted, deafened } = useVoiceStore.getState();
    if (!roomId) {
      sent = null;
      return;
    }
    if (sent && sent.roomId === roomId && sent.muted === muted && sent.deafened === deafened) return;
    const socket = getSocket();
    if (!socket) return;
    sent = { roomId, muted, deafened };
    socket.emit('user:voice-state', sent);
  };
  sync();
  return useVoiceStore.subscribe(sync);
}

/** The room membership's realtime listeners, in dispatch order. */
export function registerRoomMembershipListeners(): () => void {
  const voice = () => useVoiceStore.getState();
  return registerRealtimeListeners({
    connect: () => {
      const room = voice().currentRoomId;
      if (room) joinRoom(room, false);
    },
    'room:force-disconnect': (p?: { by?: string }) => {
      const room = voice().currentRoomId;
      if (room) getSocket()?.emit('room:leave', { roomId: room }, () => {});
      voice().setCurrentRoom(null);
      playDisconnectTone();
      if (room) notify(disconnectedText(p?.by));
    },
    'room:force-move': (p: { toRoomId?: string; by?: string }) => {
      if (!p?.toRoomId) return;
      joinRoom(p.toRoomId, true);
      notify(movedText(roomDisplayName(p.toRoomId), p.by));
    },
    'room:user-joined': (p: OccupantRecord) => {
      const o = occupantOf(p);
      voice().addOccupant(o);
      usePictureCache.getState().addPictures([o]);
    },
    'room:user-left': (p: { userId: string }) => voice().removeOccupant(p.userId),
    'room:user-updated': (p: { userId: string; username: string; avatarUrl: string | null }) => {
      voice().updateOccupant(p.userId, { username: p.username, avatarUrl: p.avatarUrl ?? null });
      usePictureCache.getState().addPictures([p]);
    },
    'sfx:connect': (p?: { userId?: string }) => {
      if (peerCues.allow('join', p?.userId)) playConnectTone();
    },
    'sfx:disconnect': (p?: { userId?: string }) => {
      if (peerCues.allow('leave', p?.userId)) playDisconnectTone();
    },
    'user:status-changed': (p: { userId: string; status: string }) => voice().updateOccupant(p.userId, { status: p.status }),
    'user:speaking': (p: { userId: string; speaking: boolean }) => voice().updateOccupant(p.userId, { speaking: !!p.speaking }),
    'user:voice-state': (p: { userId: string; muted: boolean; deafened: boolean }) =>
      voice().updateOccupant(p.userId, { muted: p.muted === true, deafened: p.deafened === true }),
  });
}
