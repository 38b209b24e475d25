import type { Server as HttpServer } from 'node:http';
import { Server } from 'socket.io';
import { bearerFrom, hashToken } from '../auth.js';
import { originAllowed, type Config } from '../config.js';
import type { RealtimeNotifier } from '../notifier.js';
import type { Sfu } from '../sfu/sfu.js';
import { RateLimiter } from '../domain/messages.js';
import type { Boards } from '../store/boards.js';
import type { Channels } from '../store/channels.js';
import type { Chat } from '../store/chat.js';
import type { DirectMessages } from '../store/direct-messages.js';
import type { Documents } from '../store/documents.js';
import type { Friends } from '../store/friends.js';
import type { Members } from '../store/members.js';
import type { Rooms } from '../store/rooms.js';
import type { Statuses } from '../store/statuses.js';
import type { Users } from '../store/users.js';
import { ConnectionLimit } from './connection-limit.js';
import { EventBudget, RATE_LIMITED, scaledBudgets, type EventKind } from './event-budget.js';
import {
  channelRoom, logStepFailure, userRoom, voiceRoom,
  type OccupantRecord, type RealtimeContext, type RealtimeStores, type SocketData, type StatusMap, type ZSocket,
} from './context.js';
import { registerBoardHandlers } from './board-handlers.js';
import { BoardCursors, Presenters } from './board-state.js';
import { registerCalendarHandlers } from './calendar-handlers.js';
import { registerChatHandlers } from './chat-handlers.js';
import { registerDmHandlers } from './dm-handlers.js';
import { registerDocumentHandlers } from './document-handlers.js';
import { registerModerationHandlers } from './moderation-handlers.js';
import { registerPluginHandlers } from './plugin-handlers.js';
import { Occupancy, STATUSES, type Status, type VoiceState } from './occupancy.js';
import { Refusal, type Logger } from './payload.js';
import { registerPresenceHandlers } from './presence-handlers.js';
import { RestReactions } from './rest-reactions.js';
import { registerRoomHandlers } from './room-handlers.js';
import { StatusBroadcast } from './status-broadcast.js';
import { registerVoiceHandlers } from './voice-handlers.js';
import { registerWhisperHandlers } from './whisper-handlers.js';
import { Whispers } from './whispers.js';

/**
 * The Socket.IO side of the service: authentication, the connection life cycle, and the helpers
 * that every group of handlers shares.
 */
export class Hub implements RealtimeContext {
  readonly io: Server;
  readonly occupancy = new Occupancy();
  private readonly connectionLimit: ConnectionLimit;
  readonly users: Users;
  readonly channels: Channels;
  readonly members: Members;
  readonly rooms: Rooms;
  readonly chat: Chat;
  readonly directMessages: DirectMessages;
  readonly friends: Friends;
  readonly statuses: Statuses;
  readonly boards: Boards;
  readonly documents: Documents;
  readonly boardCursors = new BoardCursors();
  readonly presenters = new Presenters();
  // A burst, then a steady rate per second; both from the settings.
  readonly chatLimiter: RateLimiter;
  readonly dmLimiter: RateLimiter;
  readonly budget: EventBudget;
  readonly whispers: Whispers;
  /** What the REST side calls after changes that affect connected clients. */
  readonly notifier: RealtimeNotifier;
  private readonly status: StatusBroadcast;
  /** Users whose pending presence announcement also goes to their voice rooms. */
  private presenceToRooms = new Set<string>();

  constructor(
    httpServer: HttpServer,
    readonly config: Config,
    stores: RealtimeStores,
    readonly sfu: Sfu,
    readonly log: Logger,
  ) {
    this.users = stores.users;
    this.channels = stores.channels;
    this.members = stores.members;
    this.rooms = stores.rooms;
    this.chat = stores.chat;
    this.directMessages = stores.directMessages;
    this.friends = stores.friends;
    this.statuses = stores.statuses;
    this.boards = stores.boards;
    this.documents = stores.documents;
    this.boards.onFlushError = (err) => log.error({ err }, 'whiteboard history not saved');
    this.io = new Server(httpServer, {
      path: '/socket.io',
      cors: {
        origin: (origin, cb) => cb(null, origin === undefined || originAllowed(origin, config.corsOrigins)),
        methods: ['GET', 'POST'],
      },
      maxHttpBufferSize: 1_000_000,
      serveClient: false,
    });
    this.budget = new EventBudget(scaledBudgets(config.eventBudgetScale));
    this.chatLimiter = new RateLimiter(config.chatBurst, config.chatPerSecond);
    this.dmLimiter = new RateLimiter(config.dmBurst, config.dmPerSecond);
    this.connectionLimit = new ConnectionLimit(config.connectionsPerUser);
    this.whispers = new Whispers(this);
    this.status = new StatusBroadcast(this);
    this.notifier = new RestReactions(this);

    this.io.use((socket, next) => {
      const raw = (socket.handshake.auth as { token?: unknown } | undefined)?.token;
      const token = typeof raw === 'string' ? bearerFrom(`Bearer ${raw}`) : null;
      const user = token ? this.users.userForToken(token, config.tokenTtlMs) : undefined;
      if (!token || !user) return next(new Error('unauthorized'));
      if (!this.connectionLimit.admit(socket.id, user.id)) return next(new Error('too many connections'));
      // Counted until the socket disconnects, or its connection closes before it ever connected.
      const release = () => {
        this.connectionLimit.release(socket.id);
        socket.conn.off('close', release);
      };
      socket.once('disconnect', release);
      socket.conn.once('close', release);
      const data = socket.data as SocketData;
      data.userId = user.id;
      data.tokenHash = hashToken(token);
      data.chain = Promise.resolve();
      next();
    });

    this.io.on('connection', (s) => this.onConnection(s as unknown as ZSocket));
  }

  async close(): Promise<void> {
    await new Promise<void>((resolve) => this.io.close(() => resolve()));
    // Segments still waiting for their batch are kept across the restart.
    this.boards.flush();
  }

  socket(id: string): ZSocket | undefined {
    return this.io.sockets.sockets.get(id) as unknown as ZSocket | undefined;
  }

  serial<T>(socket: ZSocket, step: () => Promise<T> | T): Promise<T> {
    const run = socket.data.chain.then(step);
    socket.data.chain = run.then(() => undefined, () => undefined);
    return run;
  }

  private logFailure = (err: unknown) => logStepFailure(this.log, err);

  spend(userId: string, kind: EventKind): void {
    if (!this.budget.take(userId, kind)) throw new Refusal(RATE_LIMITED);
  }

  relayLatest(userId: string, kind: EventKind, subject: string, send: () => void): void {
    // A waiting send runs from a timer, where a throw would end the process.
    this.budget.latest(userId, kind, subject, () => {
      try {
        send();
      } catch (err) {
        this.logFailure(err);
      }
    });
  }

  private onConnection(socket: ZSocket): void {
    const userId = socket.data.userId;
    const first = this.occupancy.connect(socket.id, userId);
    if (first) {
      // The saved choice holds from the first moment, before the client says it again.
      const saved = this.statuses.of(userId);
      if ((STATUSES as readonly string[]).includes(saved ?? '')) this.occupancy.setStatus(userId, saved as Status);
    }
    socket.join(userRoom(userId));
    const channelIds = this.members.channelIdsOf(userId);
    for (const id of channelIds) socket.join(channelRoom(id));

    registerRoomHandlers(this, socket);
    registerPresenceHandlers(this, socket);
    registerModerationHandlers(this, socket);
    registerVoiceHandlers(this, socket);
    registerWhisperHandlers(this, socket);
    registerChatHandlers(this, socket);
    registerDmHandlers(this, socket);
    registerCalendarHandlers(this, socket);
    registerBoardHandlers(this, socket);
    registerDocumentHandlers(this, socket);
    registerPluginHandlers(this, socket);

    socket.on('disconnect', () => {
      void this.serial(socket, async () => {
        await this.leaveRoom(socket);
        const last = this.occupancy.disconnect(socket.id);
        if (last) this.announcePresence(userId);
      }).catch(this.logFailure);
    });

    socket.emit('presence:bulk', this.presenceListFor(userId));
    socket.emit('channels:status', this.statusMapFor(userId));
    if (first) this.announcePresence(userId);
  }

  // Shared helpers

  occupantRecord(userId: string): OccupantRecord | undefined {
    const user = this.users.byId(userId);
    if (!user) return undefined;
    return { userId, username: user.username, avatarUrl: user.avatar_url, status: this.occupancy.publicStatus(userId), ...this.occupancy.voiceStateOf(userId) };
  }

  broadcastStatus(channelIds: string[], extraUserIds: string[] = []): void {
    this.status.broadcastStatus(channelIds, extraUserIds);
  }

  statusMapFor(userId: string): StatusMap {
    return this.status.statusMapFor(userId);
  }

  /** Statuses of everyone sharing a channel with the user, and of their friends. */
  presenceListFor(userId: string): { username: string; status: string }[] {
    const seen = new Set<string>();
    const out: { username: string; status: string }[] = [];
    const add = (id: string, username: string) => {
      if (seen.has(id)) return;
      seen.add(id);
      out.push({ username, status: this.occupancy.publicStatus(id) });
    };
    for (const channelId of this.members.channelIdsOf(userId)) {
      for (const m of this.members.list(channelId)) add(m.id, m.username);
    }
    for (const f of this.friends.friendsOf(userId)) add(f.id, f.username);
    return out;
  }

  /** Tells the user's channels, friends (and rooms) their current public status. */
  announcePresence(userId: string, rooms = true): void {
    // Calls folded into one announcement tell the rooms when any of them asked to.
    if (rooms) this.presenceToRooms.add(userId);
    this.status.announce('presence', userId, () => this.sendPresence(userId, this.presenceToRooms.delete(userId)));
  }

  private sendPresence(userId: string, rooms: boolean): void {
    const user = this.users.byId(userId);
    if (!user) return;
    const status = this.occupancy.publicStatus(userId);
    const audience = [...this.members.channelIdsOf(userId).map(channelRoom), ...this.friends.friendIdsOf(userId).map(userRoom)];
    if (audience.length) this.io.to(audience).emit('presence:update', { username: user.username, status });
    if (rooms) {
      const roomIds = this.occupancy.roomsOfUser(userId);
      if (roomIds.length) {
        this.io.to(roomIds.map(voiceRoom)).emit('user:status-changed', { userId, username: user.username, status });
        this.broadcastStatus([...new Set(roomIds.map((r) => this.occupancy.channelOfRoom(r)!))]);
      }
    }
  }

  announceVoiceState(userId: string, before: VoiceState): void {
    const now = this.occupancy.voiceStateOf(userId);
    if (now.muted === before.muted && now.deafened === before.deafened) return;
    this.status.announce('voice-state', userId, () => {
      const roomIds = this.occupancy.roomsOfUser(userId);
      if (!roomIds.length) return;
      this.io.to(roomIds.map(voiceRoom)).emit('user:voice-state', { userId, ...this.occupancy.voiceStateOf(userId) });
      this.broadcastStatus([...new Set(roomIds.map((r) => this.occupancy.channelOfRoom(r)!))]);
    });
  }

  async leaveRoom(socket: ZSocket): Promise<string | undefined> {
    const roomId = this.occupancy.roomOf(socket.id);
    if (roomId === undefined) {
      this.sfu.leave(socket.id);
      return undefined;
    }
    const userId = socket.data.userId;
    const voiceBefore = this.occupancy.voiceStateOf(userId);
    this.whispers.stopAllFrom(socket.id);
    this.whispers.receiverLeft(socket.id);
    this.sfu.leave(socket.id);
    const left = this.occupancy.exit(socket.id)!;
    socket.leave(voiceRoom(roomId));
    if (!left.userStillPresent) {
      this.io.to(voiceRoom(roomId)).emit('room:user-left', { userId });
      this.io.to(voiceRoom(roomId)).emit('sfx:disconnect', { userId });
    }
    this.broadcastStatus([left.channelId]);
    // Another socket of the user, still in a room, may now decide their mark.
    this.announceVoiceState(userId, voiceBefore);
    return roomId;
  }

  /**
   * After the SFU's worker was replaced: closes the connection of every socket that was in a voice
   * room (the given peers and whoever the rooms hold), so that its client reconnects and joins its
   * room again on the new worker, as after a network blip. A server-side disconnect would not be
   * retried by the client. The disconnect takes each one out of its room as usual. Answers how many.
   */
  reconnectVoiceClients(peerIds: string[]): number {
    const ids = new Set(peerIds);
    for (const roomId of this.occupancy.occupiedRooms()) for (const id of this.occupancy.socketsIn(roomId)) ids.add(id);
    let closed = 0;
    for (const id of ids) {
      const socket = this.socket(id);
      if (!socket?.connected) continue;
      socket.conn.close();
      closed++;
    }
    return closed;
  }

  forceOut(socketId: string, by?: string): Promise<void> | undefined {
    const socket = this.socket(socketId);
    if (!socket) return undefined;
    return this.serial(socket, async () => {
      if (this.occupancy.roomOf(socket.id) === undefined) return;
      // A moderator's name comes along so the user knows who; other removals carry nothing.
      if (by === undefined) socket.emit('room:force-disconnect');
      else socket.emit('room:force-disconnect', { by });
      await this.leaveRoom(socket);
    }).catch(this.logFailure);
  }
}
