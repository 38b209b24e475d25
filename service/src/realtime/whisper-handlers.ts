import type { RealtimeContext, ZSocket } from './context.js';
import { handle, idSchema } from './payload.js';

const whisperPayload = {
  type: 'object',
  required: ['fromRoomId', 'toRoomId'],
  properties: { fromRoomId: idSchema, toRoomId: idSchema },
} as const;

export function registerWhisperHandlers(ctx: RealtimeContext, socket: ZSocket): void {
  // Stopping is never budgeted: a route must always be closable.
  handle<{ fromRoomId: string; toRoomId: string }>(socket, ctx.log, 'whisper:request', whisperPayload, async ({ fromRoomId, toRoomId }) => {
    ctx.spend(socket.data.userId, 'whisper:request');
    await ctx.whispers.request(socket, fromRoomId, toRoomId);
  });

  handle<{ fromRoomId: string; toRoomId: string }>(socket, ctx.log, 'whisper:stop', whisperPayload, ({ fromRoomId, toRoomId }) =>
    ctx.whispers.stop(socket.id, fromRoomId, toRoomId) ? { ok: true } : { error: 'not_whispering' });
}
