import { logStepFailure, userRoom, type OccupantRecord, type RealtimeContext, type StatusMap } from './context.js';
import { EventBudget } from './event-budget.js';

/** A user's status or mute goes out at most once per window; a burst of flips ends with its last state. */
export const ANNOUNCE_WINDOW_MS = 200;
const spacing = { burst: 1, perSecond: 1000 / ANNOUNCE_WINDOW_MS };

export type Announcement = 'presence' | 'voice-state';

type StatusSources = Pick<RealtimeContext, 'io' | 'log' | 'occupancy' | 'members' | 'rooms' | 'occupantRecord'>;

/** The channels:status map: who sits in which room of every channel a user belongs to. */
export class StatusBroadcast {
  private pendingChannels = new Set<string>();
  private pendingUsers = new Set<string>();
  private flushScheduled = false;
  private announcements = new EventBudget<Announcement>({ presence: spacing, 'voice-state': spacing });

  constructor(private ctx: StatusSources) {}

  /**
   * Runs a user's announcement of the kind now, or, within the window after the last one, once
   * the window ends; `send` reads the state it tells at that moment, so the latest call wins.
   */
  announce(kind: Announcement, userId: string, send: () => void): void {
    this.announcements.latest(userId, kind, '', () => {
      try {
        send();
      } catch (err) {
        logStepFailure(this.ctx.log, err);
      }
    });
  }

  /** Every room of a channel with the users in it. */
  private channelOccupancy(channelId: string, cache = new Map<string, OccupantRecord | undefined>()): StatusMap {
    const out: StatusMap = {};
    for (const room of this.ctx.rooms.inChannel(channelId)) {
      const members: OccupantRecord[] = [];
      for (const uid of this.ctx.occupancy.usersIn(room.id)) {
        if (!cache.has(uid)) cache.set(uid, this.ctx.occupantRecord(uid));
        const rec = cache.get(uid);
        if (rec) members.push(rec);
      }
      out[room.id] = { channelId, members };
    }
    return out;
  }

  /** The occupancy of every room of every channel the user belongs to: the whole map the client keeps. */
  statusMapFor(userId: string, perChannel = new Map<string, StatusMap>()): StatusMap {
    const out: StatusMap = {};
    for (const channelId of this.ctx.members.channelIdsOf(userId)) {
      if (!perChannel.has(channelId)) perChannel.set(channelId, this.channelOccupancy(channelId));
      Object.assign(out, perChannel.get(channelId));
    }
    return out;
  }

  /**
   * Sends a fresh channels:status to every connected member of the channels, plus any extra users.
   * Changes of one event-loop turn go out together, and members who share the same set of channels
   * get one serialised payload between them.
   */
  broadcastStatus(channelIds: string[], extraUserIds: string[] = []): void {
    for (const id of channelIds) this.pendingChannels.add(id);
    for (const id of extraUserIds) this.pendingUsers.add(id);
    if (this.flushScheduled) return;
    this.flushScheduled = true;
    setImmediate(() => {
      try {
        this.flushStatus();
      } catch (err) {
        logStepFailure(this.ctx.log, err);
      }
    });
  }

  private flushStatus(): void {
    const { io, occupancy, members } = this.ctx;
    this.flushScheduled = false;
    const recipients = new Set(this.pendingUsers);
    for (const id of this.pendingChannels) for (const uid of members.ids(id)) recipients.add(uid);
    this.pendingChannels.clear();
    this.pendingUsers.clear();
    const groups = new Map<string, { channelIds: string[]; users: string[] }>();
    for (const uid of recipients) {
      if (!occupancy.isConnected(uid)) continue;
      const channelIds = members.channelIdsOf(uid).sort();
      const key = channelIds.join(',');
      let group = groups.get(key);
      if (!group) groups.set(key, (group = { channelIds, users: [] }));
      group.users.push(uid);
    }
    const perChannel = new Map<string, StatusMap>();
    const records = new Map<string, OccupantRecord | undefined>();
    for (const { channelIds, users } of groups.values()) {
      const map: StatusMap = {};
      for (const channelId of channelIds) {
        if (!perChannel.has(channelId)) perChannel.set(channelId, this.channelOccupancy(channelId, records));
        Object.assign(map, perChannel.get(channelId));
      }
      io.to(users.map(userRoom)).emit('channels:status', map);
    }
  }
}
