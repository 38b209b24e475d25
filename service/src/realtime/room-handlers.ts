import { SfuError } from '../sfu/sfu.js';
import { voiceRoom, type OccupantRecord, type RealtimeContext, type ZSocket } from './context.js';
import { handle, idSchema, Refusal } from './payload.js';

const roomPayload = {
  type: 'object',
  required: ['roomId'],
  properties: { roomId: idSchema },
} as const;

export function registerRoomHandlers(ctx: RealtimeContext, socket: ZSocket): void {
  const userId = socket.data.userId;

  const occupantsFor = (roomId: string): OccupantRecord[] =>
    ctx.occupancy.usersIn(roomId)
      .filter((u) => u !== userId)
      .map((u) => ctx.occupantRecord(u))
      .filter((r): r is OccupantRecord => r !== undefined);

  const producersFor = (roomId: string) =>
    ctx.sfu.producersIn(roomId)
      .map(({ peerId, producerId }) => ({ producerId, userId: ctx.occupancy.userOf(peerId) }))
      .filter((p): p is { producerId: string; userId: string } => p.userId !== undefined && p.userId !== userId);

  // Counted before queueing, so a flood of joins is refused rather than lined up.
  handle<{ roomId: string }>(socket, ctx.log, 'room:join', roomPayload, ({ roomId }) => {
    ctx.spend(userId, 'room:join');
    return join(roomId);
  });

  const join = (roomId: string) => ctx.serial(socket, async () => {
    if (!socket.connected) throw new Refusal('disconnected');
    const room = ctx.rooms.byId(roomId);
    if (!room) throw new Refusal('room_not_found');
    if (!ctx.members.membership(room.channel_id, userId)) throw new Refusal('forbidden');

    if (ctx.occupancy.roomOf(socket.id) === roomId && ctx.sfu.roomOf(socket.id) === roomId) {
      // Already here: answer the current state without telling anyone again.
      return {
        rtpCapabilities: ctx.sfu.rtpCapabilitiesOf(roomId),
        currentOccupants: occupantsFor(roomId),
        existingProducers: producersFor(roomId),
      };
    }
    await ctx.leaveRoom(socket);

    let rtpCapabilities;
    try {
      rtpCapabilities = await ctx.sfu.join(socket.id, roomId);
    } catch (err) {
      ctx.log.error({ err, roomId }, 'router unavailable');
      throw new Refusal(err instanceof SfuError ? err.code : 'sfu_unavailable');
    }
    // The socket may have gone, or the room been deleted, while the router was being made.
    if (!socket.connected || !ctx.rooms.byId(roomId) || !ctx.members.membership(room.channel_id, userId)) {
      ctx.sfu.leave(socket.id);
      throw new Refusal(socket.connected ? 'room_not_found' : 'disconnected');
    }

    const voiceBefore = ctx.occupancy.voiceStateOf(userId);
    const alreadyPresent = ctx.occupancy.enter(socket.id, roomId, room.channel_id);
    socket.join(voiceRoom(roomId));
    if (!alreadyPresent) {
      socket.to(voiceRoom(roomId)).emit('room:user-joined', ctx.occupantRecord(userId));
      // Who it is lets the listeners space the tones per person.
      socket.to(voiceRoom(roomId)).emit('sfx:connect', { userId });
    }
    // A further socket of a marked user has said nothing yet, so it is heard: the mark goes.
    ctx.announceVoiceState(userId, voiceBefore);
    ctx.broadcastStatus([room.channel_id]);
    // Whispers already flowing into this room reach the newcomer too, after this answer.
    setImmediate(() => ctx.whispers.receiverJoined(socket, roomId).catch((err) => ctx.log.warn({ err }, 'whisper to newcomer failed')));
    return {
      rtpCapabilities,
      currentOccupants: occupantsFor(roomId),
      existingProducers: producersFor(roomId),
    };
  });

  handle<{ roomId: string }>(socket, ctx.log, 'room:leave', roomPayload, async ({ roomId }) => {
    let left = false;
    await ctx.serial(socket, async () => {
      if (ctx.occupancy.roomOf(socket.id) !== roomId) return;
      await ctx.leaveRoom(socket);
      left = true;
    });
    return left ? { ok: true } : { error: 'not_in_room' };
  });
}
