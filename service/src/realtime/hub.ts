import type { Server as HttpServer } from 'node:http';
import { Server, type Socket } from 'socket.io';
import { bearerFrom, hashToken } from '../auth.js';
import { originAllowed, type Config } from '../config.js';
import type { RealtimeNotifier } from '../notifier.js';
import type { Sfu } from '../sfu/sfu.js';
import type { Channels } from '../store/channels.js';
import type { Users } from '../store/users.js';
import { Occupancy } from './occupancy.js';
import type { Logger } from './payload.js';
import { Whispers } from './whispers.js';
import { registerRoomHandlers } from './room-handlers.js';
import { registerPresenceHandlers } from './presence-handlers.js';
import { registerModerationHandlers } from './moderation-handlers.js';
import { registerVoiceHandlers } from './voice-handlers.js';
import { registerWhisperHandlers } from './whisper-handlers.js';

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
}

export const userRoom = (id: string) => `user:${id}`;
export const channelRoom = (id: string) => `channel:${id}`;
export const voiceRoom = (id: string) => `room:${id}`;

/**
 * The Socket.IO side of the service: connection life cycle, the shared helpers that every group of
 * handlers uses, and the reactions to changes made over REST.
 */
export class Hub implements RealtimeNotifier {
  readonly io: Server;
  readonly occupancy = new Occupancy();
  readonly whispers: Whispers;

  constructor(
    httpServer: HttpServer,
    readonly config: Config,
    readonly users: Users,
    readonly channels: Channels,
    readonly sfu: Sfu,
    readonly log: Logger,
  ) {
    this.io = new Server(httpServer, {
      path: '/socket.io',
      cors: {
        origin: (origin, cb) => cb(null, origin === undefined || originAllowed(origin, config.corsOrigins)),
        methods: ['GET', 'POST'],
      },
      maxHttpBufferSize: 1_000_000,
      serveClient: false,
    });
    this.whispers = new Whispers(this);

    this.io.use((socket, next) => {
      const raw = (socket.handshake.auth as { token?: unknown } | undefined)?.token;
      const token = typeof raw === 'string' ? bearerFrom(`Bearer ${raw}`) : null;
      const user = token ? users.userForToken(token) : undefined;
      if (!token || !user) return next(new Error('unauthorized'));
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
  }

  socket(id: string): ZSocket | undefined {
    return this.io.sockets.sockets.get(id) as unknown as ZSocket | undefined;
  }

  /** Runs one room-changing step of a socket after the ones before it. */
  serial<T>(socket: ZSocket, step: () => Promise<T> | T): Promise<T> {
    const run = socket.data.chain.then(step);
    socket.data.chain = run.then(() => undefined, () => undefined);
    return run;
  }

  private logFailure = (err: unknown) => this.log.error({ err }, 'socket step failed');

  private onConnection(socket: ZSocket): void {
    const userId = socket.data.userId;
    const first = this.occupancy.connect(socket.id, userId);
    socket.join(userRoom(userId));
    const channelIds = this.channels.channelIdsOf(userId);
    for (const id of channelIds) socket.join(channelRoom(id));

    registerRoomHandlers(this, socket);
    registerPresenceHandlers(this, socket);
    registerModerationHandlers(this, socket);
    registerVoiceHandlers(this, socket);
    registerWhisperHandlers(this, socket);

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
    return { userId, username: user.username, avatarUrl: user.avatar_url, status: this.occupancy.publicStatus(userId) };
  }

  /** Every room of a channel with the users in it. */
  channelOccupancy(channelId: string, cache = new Map<string, OccupantRecord | undefined>()) {
    const out: Record<string, { channelId: string; members: OccupantRecord[] }> = {};
    for (const room of this.channels.rooms(channelId)) {
      const members: OccupantRecord[] = [];
      for (const uid of this.occupancy.usersIn(room.id)) {
        if (!cache.has(uid)) cache.set(uid, this.occupantRecord(uid));
        const rec = cache.get(uid);
        if (rec) members.push(rec);
      }
      out[room.id] = { channelId, members };
    }
    return out;
  }

  /** The occupancy of every room of every channel the user belongs to: the whole map the client keeps. */
  statusMapFor(userId: string, perChannel = new Map<string, ReturnType<Hub['channelOccupancy']>>()) {
    const out: ReturnType<Hub['channelOccupancy']> = {};
    for (const channelId of this.channels.channelIdsOf(userId)) {
      if (!perChannel.has(channelId)) perChannel.set(channelId, this.channelOccupancy(channelId));
      Object.assign(out, perChannel.get(channelId));
    }
    return out;
  }

  private pendingStatusChannels = new Set<string>();
  private pendingStatusUsers = new Set<string>();
  private statusFlushScheduled = false;

  /**
   * Sends a fresh channels:status to every connected member of the channels, plus any extra users.
   * Changes of one event-loop turn go out together, and members who share the same set of channels
   * get one serialised payload between them.
   */
  broadcastStatus(channelIds: string[], extraUserIds: string[] = []): void {
    for (const id of channelIds) this.pendingStatusChannels.add(id);
    for (const id of extraUserIds) this.pendingStatusUsers.add(id);
    if (this.statusFlushScheduled) return;
    this.statusFlushScheduled = true;
    setImmediate(() => {
      try {
        this.flushStatus();
      } catch (err) {
        this.logFailure(err);
      }
    });
  }

  private flushStatus(): void {
    this.statusFlushScheduled = false;
    const recipients = new Set(this.pendingStatusUsers);
    for (const id of this.pendingStatusChannels) for (const uid of this.channels.memberIds(id)) recipients.add(uid);
    this.pendingStatusChannels.clear();
    this.pendingStatusUsers.clear();
    const groups = new Map<string, { channelIds: string[]; users: string[] }>();
    for (const uid of recipients) {
      if (!this.occupancy.isConnected(uid)) continue;
      const channelIds = this.channels.channelIdsOf(uid).sort();
      const key = channelIds.join(',');
      let group = groups.get(key);
      if (!group) groups.set(key, (group = { channelIds, users: [] }));
      group.users.push(uid);
    }
    const perChannel = new Map<string, ReturnType<Hub['channelOccupancy']>>();
    const records = new Map<string, OccupantRecord | undefined>();
    for (const { channelIds, users } of groups.values()) {
      const map: ReturnType<Hub['channelOccupancy']> = {};
      for (const channelId of channelIds) {
        if (!perChannel.has(channelId)) perChannel.set(channelId, this.channelOccupancy(channelId, records));
        Object.assign(map, perChannel.get(channelId));
      }
      this.io.to(users.map(userRoom)).emit('channels:status', map);
    }
  }

  /** Statuses of everyone sharing a channel with the user. */
  presenceListFor(userId: string): { username: string; status: string }[] {
    const seen = new Set<string>();
    const out: { username: string; status: string }[] = [];
    for (const channelId of this.channels.channelIdsOf(userId)) {
      for (const m of this.channels.members(channelId)) {
        if (seen.has(m.id)) continue;
        seen.add(m.id);
        out.push({ username: m.username, status: this.occupancy.publicStatus(m.id) });
      }
    }
    return out;
  }

  /** Tells the user's channels (and rooms) their current public status. */
  announcePresence(userId: string, rooms = true): void {
    const user = this.users.byId(userId);
    if (!user) return;
    const status = this.occupancy.publicStatus(userId);
    const channelIds = this.channels.channelIdsOf(userId);
    if (channelIds.length) {
      this.io.to(channelIds.map(channelRoom)).emit('presence:update', { username: user.username, status });
    }
    if (rooms) {
      const roomIds = this.occupancy.roomsOfUser(userId);
      if (roomIds.length) {
        this.io.to(roomIds.map(voiceRoom)).emit('user:status-changed', { userId, username: user.username, status });
        this.broadcastStatus([...new Set(roomIds.map((r) => this.occupancy.channelOfRoom(r)!))]);
      }
    }
  }

  /** Takes a socket out of its room with everything it had there. Call inside `serial`. */
  async leaveRoom(socket: ZSocket): Promise<string | undefined> {
    const roomId = this.occupancy.roomOf(socket.id);
    if (roomId === undefined) {
      this.sfu.leave(socket.id);
      return undefined;
    }
    const userId = socket.data.userId;
    this.whispers.stopAllFrom(socket.id);
    this.whispers.receiverLeft(socket.id);
    this.sfu.leave(socket.id);
    const left = this.occupancy.exit(socket.id)!;
    socket.leave(voiceRoom(roomId));
    if (!left.userStillPresent) {
      this.io.to(voiceRoom(roomId)).emit('room:user-left', { userId });
      this.io.to(voiceRoom(roomId)).emit('sfx:disconnect');
    }
    this.broadcastStatus([left.channelId]);
    return roomId;
  }

  /** Service-side removal from a room (room deleted, membership lost, moderator disconnect). */
  forceOut(socketId: string): Promise<void> | undefined {
    const socket = this.socket(socketId);
    if (!socket) return undefined;
    return this.serial(socket, async () => {
      if (this.occupancy.roomOf(socket.id) === undefined) return;
      socket.emit('room:force-disconnect');
      await this.leaveRoom(socket);
    }).catch(this.logFailure);
  }

  // Changes made over REST

  memberJoined(channelId: string, userId: string): void {
    this.io.in(userRoom(userId)).socketsJoin(channelRoom(channelId));
    if (!this.occupancy.isConnected(userId)) return;
    this.io.to(userRoom(userId)).emit('presence:bulk', this.presenceListFor(userId));
    this.broadcastStatus([], [userId]);
    this.announcePresence(userId, false);
  }

  memberRemoved(channelId: string, userId: string): void {
    this.io.in(userRoom(userId)).socketsLeave(channelRoom(channelId));
    const steps: Promise<void>[] = [];
    for (const socketId of this.occupancy.socketsOf(userId)) {
      const roomId = this.occupancy.roomOf(socketId);
      if (roomId && this.occupancy.channelOfRoom(roomId) === channelId) {
        const p = this.forceOut(socketId);
        if (p) steps.push(p);
      }
    }
    this.whispers.dropChannelFor(userId, channelId);
    void Promise.all(steps).then(() => this.broadcastStatus([channelId], [userId])).catch(this.logFailure);
  }

  /** Ends whispers into the rooms and forces their occupants out; one promise per occupant leaving. */
  private emptyRooms(roomIds: string[]): Promise<void>[] {
    const steps: Promise<void>[] = [];
    for (const roomId of roomIds) {
      this.whispers.stopAllInto(roomId);
      for (const socketId of this.occupancy.socketsIn(roomId)) {
        const p = this.forceOut(socketId);
        if (p) steps.push(p);
      }
    }
    return steps;
  }

  roomsDeleted(channelId: string, roomIds: string[]): void {
    const steps = this.emptyRooms(roomIds);
    void Promise.all(steps).then(() => this.broadcastStatus([channelId])).catch(this.logFailure);
  }

  channelDeleted(channelId: string, roomIds: string[], memberIds: string[]): void {
    const steps = this.emptyRooms(roomIds);
    this.io.in(channelRoom(channelId)).socketsLeave(channelRoom(channelId));
    void Promise.all(steps).then(() => this.broadcastStatus([], memberIds)).catch(this.logFailure);
  }

  tokenRevoked(tokenHash: string): void {
    for (const [, s] of this.io.sockets.sockets) {
      if ((s.data as SocketData).tokenHash === tokenHash) s.disconnect(true);
    }
  }
}
