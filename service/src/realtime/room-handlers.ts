import { SfuError } from '../sfu/sfu.js';
import { voiceRoom, type Hub, type OccupantRecord, type ZSocket } from './hub.js';
import { handle, idSchema, Refusal } from './payload.js';

const roomPayload = {
  type: 'object',
  required: ['roomId'],
  properties: { roomId: idSchema },
} as const;

export function registerRoomHandlers(hub: Hub, socket: ZSocket): void {
  const userId = socket.data.userId;

  const occupantsFor = (roomId: string): OccupantRecord[] =>
    hub.occupancy.usersIn(roomId)
      .filter((u) => u !== userId)
      .map((u) => hub.occupantRecord(u))
      .filter((r): r is OccupantRecord => r !== undefined);

  const producersFor = (roomId: string) =>
    hub.sfu.producersIn(roomId)
      .map(({ peerId, producerId }) => ({ producerId, userId: hub.occupancy.userOf(peerId) }))
      .filter((p): p is { producerId: string; userId: string } => p.userId !== undefined && p.userId !== userId);

  handle<{ roomId: string }>(socket, hub.log, 'room:join', roomPayload, ({ roomId }) => hub.serial(socket, async () => {
    if (!socket.connected) throw new Refusal('disconnected');
    const room = hub.channels.room(roomId);
    if (!room) throw new Refusal('room_not_found');
    if (!hub.channels.membership(room.channel_id, userId)) throw new Refusal('forbidden');

    if (hub.occupancy.roomOf(socket.id) === roomId && hub.sfu.roomOf(socket.id) === roomId) {
      // Already here: answer the current state without telling anyone again.
      return {
        rtpCapabilities: hub.sfu.rtpCapabilitiesOf(roomId),
        currentOccupants: occupantsFor(roomId),
        existingProducers: producersFor(roomId),
      };
    }
    await hub.leaveRoom(socket);

    let rtpCapabilities;
    try {
      rtpCapabilities = await hub.sfu.join(socket.id, roomId);
    } catch (err) {
      hub.log.error({ err, roomId }, 'router unavailable');
      throw new Refusal(err instanceof SfuError ? err.code : 'sfu_unavailable');
    }
    // The socket may have gone, or the room been deleted, while the router was being made.
    if (!socket.connected || !hub.channels.room(roomId) || !hub.channels.membership(room.channel_id, userId)) {
      hub.sfu.leave(socket.id);
      throw new Refusal(socket.connected ? 'room_not_found' : 'disconnected');
    }

    const alreadyPresent = hub.occupancy.enter(socket.id, roomId, room.channel_id);
    socket.join(voiceRoom(roomId));
    if (!alreadyPresent) {
      socket.to(voiceRoom(roomId)).emit('room:user-joined', hub.occupantRecord(userId));
      socket.to(voiceRoom(roomId)).emit('sfx:connect');
    }
    hub.broadcastStatus([room.channel_id]);
    // Whispers already flowing into this room reach the newcomer too, after this answer.
    setImmediate(() => hub.whispers.receiverJoined(socket, roomId).catch((err) => hub.log.warn({ err }, 'whisper to newcomer failed')));
    return {
      rtpCapabilities,
      currentOccupants: occupantsFor(roomId),
      existingProducers: producersFor(roomId),
    };
  }));

  handle<{ roomId: string }>(socket, hub.log, 'room:leave', roomPayload, async ({ roomId }) => {
    let left = false;
    await hub.serial(socket, async () => {
      if (hub.occupancy.roomOf(socket.id) !== roomId) return;
      await hub.leaveRoom(socket);
      left = true;
    });
    return left ? { ok: true } : { error: 'not_in_room' };
  });
}
