import { voiceRoom, type Hub, type ZSocket } from './hub.js';
import { STATUSES, type Status } from './occupancy.js';
import { handle } from './payload.js';

export function registerPresenceHandlers(hub: Hub, socket: ZSocket): void {
  const userId = socket.data.userId;

  handle<{ status: Status }>(socket, hub.log, 'user:status', {
    type: 'object',
    required: ['status'],
    properties: { status: { type: 'string', enum: [...STATUSES] } },
  }, ({ status }) => {
    const before = hub.occupancy.publicStatus(userId);
    hub.occupancy.setStatus(userId, status);
    if (hub.occupancy.publicStatus(userId) !== before) hub.announcePresence(userId);
  });

  // The new name and picture are already stored by the REST call; the stored values are what
  // gets announced, never the payload's.
  handle<{ newUsername: string; avatarUrl: string | null }>(socket, hub.log, 'user:profile-updated', {
    type: 'object',
    required: ['newUsername'],
    properties: {
      newUsername: { type: 'string', minLength: 1, maxLength: 64 },
      avatarUrl: { type: ['string', 'null'], maxLength: 300_000 },
    },
  }, () => {
    const user = hub.users.byId(userId);
    if (!user) return;
    const roomIds = hub.occupancy.roomsOfUser(userId);
    if (roomIds.length) {
      hub.io.to(roomIds.map(voiceRoom)).emit('room:user-updated', { userId, username: user.username, avatarUrl: user.avatar_url });
      hub.broadcastStatus([...new Set(roomIds.map((r) => hub.occupancy.channelOfRoom(r)!))]);
    }
    hub.announcePresence(userId, false);
  });
}
