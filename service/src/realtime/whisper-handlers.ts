import type { Hub, ZSocket } from './hub.js';
import { handle, idSchema } from './payload.js';

const whisperPayload = {
  type: 'object',
  required: ['fromRoomId', 'toRoomId'],
  properties: { fromRoomId: idSchema, toRoomId: idSchema },
} as const;

export function registerWhisperHandlers(hub: Hub, socket: ZSocket): void {
  handle<{ fromRoomId: string; toRoomId: string }>(socket, hub.log, 'whisper:request', whisperPayload, async ({ fromRoomId, toRoomId }) => {
    await hub.whispers.request(socket, fromRoomId, toRoomId);
  });

  handle<{ fromRoomId: string; toRoomId: string }>(socket, hub.log, 'whisper:stop', whisperPayload, ({ fromRoomId, toRoomId }) =>
    hub.whispers.stop(socket.id, fromRoomId, toRoomId) ? { ok: true } : { error: 'not_whispering' });
}
