import { VISIBLE_NAME_PATTERN } from '../domain/validation.js';
import { channelRoom, voiceRoom, type RealtimeContext, type ZSocket } from './context.js';
import { STATUSES, type Status } from './occupancy.js';
import { handle } from './payload.js';

// Module-level, so each schema is compiled once (see payload.ts).
const statusPayload = {
  type: 'object',
  required: ['status'],
  properties: { status: { type: 'string', enum: [...STATUSES] } },
} as const;

const profilePayload = {
  type: 'object',
  required: ['newUsername'],
  properties: {
    newUsername: { type: 'string', minLength: 1, maxLength: 64, pattern: VISIBLE_NAME_PATTERN },
    avatarUrl: { type: ['string', 'null'], maxLength: 300_000 },
  },
} as const;

export function registerPresenceHandlers(ctx: RealtimeContext, socket: ZSocket): void {
  const userId = socket.data.userId;

  handle<{ status: Status }>(socket, ctx.log, 'user:status', statusPayload, ({ status }) => {
    const before = ctx.occupancy.publicStatus(userId);
    ctx.occupancy.setStatus(userId, status);
    ctx.statuses.save(userId, status);
    if (ctx.occupancy.publicStatus(userId) !== before) ctx.announcePresence(userId);
  });

  // The new name and picture are already stored by the REST call; the stored values are what
  // gets announced, never the payload's.
  // Over the budget, one announcement of the latest stored values waits for its turn.
  handle<{ newUsername: string; avatarUrl: string | null }>(socket, ctx.log, 'user:profile-updated', profilePayload, () => ctx.relayLatest(userId, 'user:profile-updated', '', () => {
    const user = ctx.users.byId(userId);
    if (!user) return;
    const roomIds = ctx.occupancy.roomsOfUser(userId);
    // The channels hear it too: their chats and members bars show the new name without a reload.
    const audience = [...roomIds.map(voiceRoom), ...ctx.members.channelIdsOf(userId).map(channelRoom)];
    if (audience.length) ctx.io.to(audience).emit('room:user-updated', { userId, username: user.username, avatarUrl: user.avatar_url });
    if (roomIds.length) ctx.broadcastStatus([...new Set(roomIds.map((r) => ctx.occupancy.channelOfRoom(r)!))]);
    ctx.announcePresence(userId, false);
  }));
}
