import { chatScope } from '../domain/messages.js';
import type { CalendarEvent, FleetEvent, FriendEvent, RealtimeNotifier, RoomsUnbound } from '../notifier.js';
import type { DocumentRecord } from '../store/documents.js';
import { boardsChannelDeleted, boardsMemberLeft, documentDeleted, documentShared } from './board-reactions.js';
import {
  boardRooms, calendarRoom, channelRoom, chatRoom, logStepFailure, pluginRoom, userRoom, type RealtimeContext, type SocketData,
} from './context.js';

/** How connected clients learn about changes made over REST. */
export class RestReactions implements RealtimeNotifier {
  constructor(private ctx: RealtimeContext) {}

  memberJoined(channelId: string, userId: string): void {
    const { io } = this.ctx;
    io.in(userRoom(userId)).socketsJoin(channelRoom(channelId));
    // The channel's members bars show the newcomer without a reload.
    const user = this.ctx.users.byId(userId);
    const role = this.ctx.members.rankOf(channelId, userId);
    if (user && role) {
      io.to(channelRoom(channelId)).emit('channel:member-joined', { channelId, member: { id: userId, username: user.username, avatarUrl: user.avatar_url, role } });
    }
    if (!this.ctx.occupancy.isConnected(userId)) return;
    io.to(userRoom(userId)).emit('presence:bulk', this.ctx.presenceListFor(userId));
    this.ctx.broadcastStatus([], [userId]);
    this.ctx.announcePresence(userId, false);
  }

  memberRemoved(channelId: string, userId: string, kickedBy?: string): void {
    const { occupancy } = this.ctx;
    this.ctx.io.in(userRoom(userId)).socketsLeave([
      channelRoom(channelId), calendarRoom(channelId), ...boardRooms(channelId), ...this.chatRoomsOf(channelId), pluginRoom(channelId),
    ]);
    boardsMemberLeft(this.ctx, channelId, userId);
    // Whoever stays learns of it, whether the member left or was removed.
    this.ctx.io.to(channelRoom(channelId)).emit('channel:member-left', { channelId, userId });
    // A removed member is told, so the channel leaves their rail at once and they know why.
    if (kickedBy !== undefined) {
      const channel = this.ctx.channels.byId(channelId);
      this.ctx.io.to(userRoom(userId)).emit('channel:member-removed', { channelId, channelName: channel?.name ?? null, by: kickedBy });
    }
    const steps: Promise<void>[] = [];
    for (const socketId of occupancy.socketsOf(userId)) {
      const roomId = occupancy.roomOf(socketId);
      if (roomId && occupancy.channelOfRoom(roomId) === channelId) {
        const p = this.ctx.forceOut(socketId);
        if (p) steps.push(p);
      }
    }
    this.ctx.whispers.dropChannelFor(userId, channelId);
    void Promise.all(steps).then(() => this.ctx.broadcastStatus([channelId], [userId])).catch(this.logFailure);
  }

  roomsDeleted(channelId: string, roomIds: string[], unbound?: RoomsUnbound): void {
    for (const roomId of roomIds) this.ctx.io.in(chatRoom(chatScope(channelId, roomId))).socketsLeave(chatRoom(chatScope(channelId, roomId)));
    const steps = this.emptyRooms(channelId, roomIds, unbound);
    void Promise.all(steps).then(() => this.ctx.broadcastStatus([channelId])).catch(this.logFailure);
  }

  channelDeleted(channelId: string, roomIds: string[], memberIds: string[]): void {
    // The channel's ships and events went with it: nothing was unbound, nothing to tell.
    const steps = this.emptyRooms(channelId, roomIds);
    this.ctx.io.in([channelRoom(channelId), calendarRoom(channelId)]).socketsLeave([channelRoom(channelId), calendarRoom(channelId)]);
    const chats = [chatRoom(chatScope(channelId, null)), ...roomIds.map((r) => chatRoom(chatScope(channelId, r)))];
    this.ctx.io.in(chats).socketsLeave(chats);
    this.ctx.io.in(pluginRoom(channelId)).socketsLeave(pluginRoom(channelId));
    boardsChannelDeleted(this.ctx, channelId);
    void Promise.all(steps).then(() => this.ctx.broadcastStatus([], memberIds)).catch(this.logFailure);
  }

  tokenRevoked(tokenHash: string): void {
    for (const [, s] of this.ctx.io.sockets.sockets) {
      if ((s.data as SocketData).tokenHash === tokenHash) s.disconnect(true);
    }
  }

  friendsChanged(event: FriendEvent, friendshipId: string, userA: string, userB: string): void {
    for (const [to, other] of [[userA, userB], [userB, userA]] as const) {
      const user = this.ctx.users.byId(other);
      this.ctx.io.to(userRoom(to)).emit(event, { friendshipId, userId: other, username: user?.username ?? null, avatarUrl: user?.avatar_url ?? null });
    }
    // Friends see each other's presence; a new or ended friendship changes who hears whom.
    if (event !== 'friend:request') {
      for (const id of [userA, userB]) {
        if (this.ctx.occupancy.isConnected(id)) this.ctx.io.to(userRoom(id)).emit('presence:bulk', this.ctx.presenceListFor(id));
      }
    }
  }

  fleetChanged(channelId: string, event: FleetEvent, payload: object): void {
    this.ctx.io.to(channelRoom(channelId)).emit(event, payload);
  }

  calendarChanged(channelId: string, event: CalendarEvent, payload: object): void {
    this.ctx.io.to(calendarRoom(channelId)).emit(event, payload);
  }

  documentShared(channelId: string, document: DocumentRecord): void {
    documentShared(this.ctx, channelId, document);
  }

  documentDeleted(channelId: string, documentId: string): void {
    documentDeleted(this.ctx, channelId, documentId);
  }

  pluginInstallsChanged(channelId: string): void {
    this.ctx.io.to(pluginRoom(channelId)).emit('plugins:installs-changed', { channelId });
  }

  pluginsRevoked(pluginIds: string[]): void {
    this.ctx.io.emit('plugins:revoked', { pluginIds });
  }

  /** The chat scopes of a channel: its own and its rooms'. */
  private chatRoomsOf(channelId: string): string[] {
    return [chatScope(channelId, null), ...this.ctx.rooms.inChannel(channelId).map((r) => chatScope(channelId, r.id))].map(chatRoom);
  }

  /**
   * Ends whispers into the rooms, forces their occupants out and tells the boards and calendars
   * of the ships and events that were in them; one promise per occupant leaving.
   */
  private emptyRooms(channelId: string, roomIds: string[], unbound: RoomsUnbound = { ships: [], events: [] }): Promise<void>[] {
    for (const ship of unbound.ships) this.fleetChanged(channelId, 'fleet:ship-updated', { ship });
    for (const event of unbound.events) this.calendarChanged(channelId, 'event:updated', { event });
    const steps: Promise<void>[] = [];
    for (const roomId of roomIds) {
      this.ctx.whispers.stopAllInto(roomId);
      for (const socketId of this.ctx.occupancy.socketsIn(roomId)) {
        const p = this.ctx.forceOut(socketId);
        if (p) steps.push(p);
      }
    }
    return steps;
  }

  private logFailure = (err: unknown) => logStepFailure(this.ctx.log, err);
}
