import type { Server, Socket } from 'socket.io';
import type { Config } from '../config.js';
import type { RateLimiter } from '../domain/messages.js';
import type { Sfu } from '../sfu/sfu.js';
import type { Stores } from '../store/stores.js';
import type { BoardCursors, Presenters } from './board-state.js';
import type { EventBudget, EventKind } from './event-budget.js';
import type { Occupancy, VoiceState } from './occupancy.js';
import type { Logger } from './payload.js';

export interface SocketData {
  userId: string;
  tokenHash: string;
  /** Room joins, leaves and the disconnect of one socket run one after another. */
  chain: Promise<void>;
}

// Event maps stay open: payloads are validated by schema in the handlers instead.
// eslint-disable-next-line @typescript-eslint/no-explicit-any
export type ZSocket = Socket<any, any, any, SocketData>;

export interface OccupantRecord {
  userId: string;
  username: string;
  avatarUrl: string | null;
  status: string;
  muted: boolean;
  deafened: boolean;
}

/** Room id to the users in it: the shape of a channels:status payload. */
export type StatusMap = Record<string, { channelId: string; members: OccupantRecord[] }>;

export const userRoom = (id: string) => `user:${id}`;
export const channelRoom = (id: string) => `channel:${id}`;
export const voiceRoom = (id: string) => `room:${id}`;
/** Subscribers of a chat scope ("channel:<id>" or "room:<id>"); apart from the voice and channel rooms. */
export const chatRoom = (scope: string) => `chat:${scope}`;
/** The connections that opened a channel's calendar. */
export const calendarRoom = (channelId: string) => `calendar:${channelId}`;
/** The connections that opened a channel's whiteboard, its notes, its documents. */
export const whiteboardRoom = (channelId: string) => `whiteboard:${channelId}`;
export const notesRoom = (channelId: string) => `notes:${channelId}`;
export const documentRoom = (channelId: string) => `documents:${channelId}`;
/** Every board scope of a channel: losing the membership or the channel leaves them all. */
export const boardRooms = (channelId: string) => [whiteboardRoom(channelId), notesRoom(channelId), documentRoom(channelId)];
/** The connections following a channel's plugin installs (its selected channel). */
export const pluginRoom = (channelId: string) => `plugins:${channelId}`;

export const logStepFailure = (log: Logger, err: unknown) => log.error({ err }, 'socket step failed');

/** The whisper routes as the rest of the realtime side drives them. */
export interface WhisperRouting {
  request(socket: ZSocket, fromRoomId: string, toRoomId: string): Promise<void>;
  stop(socketId: string, fromRoomId: string, toRoomId: string): boolean;
  stopAllFrom(socketId: string): void;
  stopAllInto(roomId: string): void;
  dropChannelFor(userId: string, channelId: string): void;
  receiverLeft(socketId: string): void;
  receiverJoined(socket: ZSocket, roomId: string): Promise<void>;
  producerChanged(socketId: string): Promise<void>;
  activeCount(): number;
}

/** What handlers, whispers and the reactions to REST changes share; the hub provides it. */
export type RealtimeStores = Pick<
  Stores, 'users' | 'channels' | 'members' | 'rooms' | 'chat' | 'directMessages' | 'friends' | 'statuses' | 'boards' | 'documents'
>;

export interface RealtimeContext extends RealtimeStores {
  readonly io: Server;
  readonly config: Config;
  readonly sfu: Sfu;
  readonly log: Logger;
  readonly occupancy: Occupancy;
  readonly whispers: WhisperRouting;
  /** Whiteboard cursors and presented pages: kept while the service runs. */
  readonly boardCursors: BoardCursors;
  readonly presenters: Presenters;
  /** Per user, shared by all their sockets. */
  readonly chatLimiter: RateLimiter;
  readonly dmLimiter: RateLimiter;
  /** Per user, shared by all their sockets: how many relayed events and room changes they may send. */
  readonly budget: EventBudget;
  /** Takes one send of the kind from the user's budget, or refuses with "rate_limited". */
  spend(userId: string, kind: EventKind): void;
  /** Relays a state (speaking, typing…): over the budget, only the latest of a subject waits for its turn. */
  relayLatest(userId: string, kind: EventKind, subject: string, send: () => void): void;
  socket(id: string): ZSocket | undefined;
  /** Runs one room-changing step of a socket after the ones before it. */
  serial<T>(socket: ZSocket, step: () => Promise<T> | T): Promise<T>;
  occupantRecord(userId: string): OccupantRecord | undefined;
  presenceListFor(userId: string): { username: string; status: string }[];
  statusMapFor(userId: string): StatusMap;
  broadcastStatus(channelIds: string[], extraUserIds?: string[]): void;
  announcePresence(userId: string, rooms?: boolean): void;
  /** Tells the user's rooms (and channels) their voice state when it differs from `before`. */
  announceVoiceState(userId: string, before: VoiceState): void;
  /** Takes a socket out of its room with everything it had there. Call inside `serial`. */
  leaveRoom(socket: ZSocket): Promise<string | undefined>;
  /** Service-side removal from a room (room deleted, membership lost, moderator disconnect). */
  forceOut(socketId: string, by?: string): Promise<void> | undefined;
}
