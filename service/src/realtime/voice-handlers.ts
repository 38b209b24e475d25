import type { types } from 'mediasoup';
import { clientAddressKey } from '../domain/client-address.js';
import { SfuError, type Direction } from '../sfu/sfu.js';
import { voiceRoom, type RealtimeContext, type ZSocket } from './context.js';
import { handle, idSchema, Refusal } from './payload.js';

const jsonObject = { type: 'object' } as const;

// Module-level, so each schema is compiled once (see payload.ts).
const createPayload = {
  type: 'object',
  required: ['roomId', 'direction'],
  properties: { roomId: idSchema, direction: { type: 'string', enum: ['send', 'recv'] } },
} as const;

const connectPayload = {
  type: 'object',
  required: ['transportId', 'dtlsParameters'],
  properties: {
    transportId: idSchema,
    dtlsParameters: {
      type: 'object',
      required: ['fingerprints'],
      properties: {
        role: { type: 'string', enum: ['auto', 'client', 'server'] },
        fingerprints: {
          type: 'array', minItems: 1, maxItems: 8,
          items: {
            type: 'object', required: ['algorithm', 'value'],
            properties: { algorithm: { type: 'string', maxLength: 16 }, value: { type: 'string', maxLength: 256 } },
          },
        },
      },
    },
  },
} as const;

const producePayload = {
  type: 'object',
  required: ['transportId', 'kind', 'rtpParameters', 'roomId'],
  properties: {
    transportId: idSchema,
    kind: { type: 'string', enum: ['audio', 'video'] },
    rtpParameters: { type: 'object', required: ['codecs'], properties: { codecs: { type: 'array', maxItems: 16 } } },
    roomId: idSchema,
  },
} as const;

const consumePayload = {
  type: 'object',
  required: ['transportId', 'producerId', 'rtpCapabilities', 'roomId'],
  properties: { transportId: idSchema, producerId: idSchema, rtpCapabilities: jsonObject, roomId: idSchema },
} as const;

const transportPayload = { type: 'object', required: ['transportId'], properties: { transportId: idSchema } } as const;

const speakingPayload = {
  type: 'object', required: ['roomId', 'speaking'], properties: { roomId: idSchema, speaking: { type: 'boolean' } },
} as const;

const cuePayload = { type: 'object', required: ['roomId'], properties: { roomId: idSchema } } as const;

const voiceStatePayload = {
  type: 'object',
  required: ['roomId', 'muted', 'deafened'],
  properties: { roomId: idSchema, muted: { type: 'boolean' }, deafened: { type: 'boolean' } },
} as const;

export function registerVoiceHandlers(ctx: RealtimeContext, socket: ZSocket): void {
  const userId = socket.data.userId;
  // Media ports are shared out per user and per client address.
  const holder = { userId, address: clientAddressKey(socket.handshake.address) };

  const inRoom = (roomId: string) => {
    if (ctx.occupancy.roomOf(socket.id) !== roomId || ctx.sfu.roomOf(socket.id) !== roomId) throw new Refusal('not_in_room');
  };
  /** Worker refusals (bad parameters, unknown ids) become acknowledgement errors. */
  const sfu = async <T>(work: () => Promise<T>): Promise<T> => {
    try {
      return await work();
    } catch (err) {
      if (err instanceof SfuError) throw new Refusal(err.code);
      if (err instanceof TypeError || (err as Error).name === 'UnsupportedError') throw new Refusal('invalid_parameters');
      throw err;
    }
  };

  // The SFU keeps one transport per direction, a new one replacing the last once made. Making them
  // one at a time keeps a burst of creates from holding a transport (and its ports) per request at
  // the worker meanwhile; a change of room queues behind the old room's create instead of failing.
  const making: Record<Direction, Promise<unknown>> = { send: Promise.resolve(), recv: Promise.resolve() };
  handle<{ roomId: string; direction: Direction }>(socket, ctx.log, 'transport:create', createPayload, ({ roomId, direction }) => {
    const made = making[direction].then(() => {
      inRoom(roomId);
      return sfu(() => ctx.sfu.createTransport(socket.id, roomId, direction, holder));
    });
    making[direction] = made.then(() => undefined, () => undefined);
    return made;
  });

  handle<{ transportId: string; dtlsParameters: types.DtlsParameters }>(socket, ctx.log, 'transport:connect', connectPayload, async ({ transportId, dtlsParameters }) => {
    await sfu(() => ctx.sfu.connectTransport(socket.id, transportId, dtlsParameters));
  });

  handle<{ transportId: string; kind: types.MediaKind; rtpParameters: types.RtpParameters; roomId: string }>(
    socket, ctx.log, 'transport:produce', producePayload, async ({ transportId, kind, rtpParameters, roomId }) => {
      inRoom(roomId);
      const producer = await sfu(() => ctx.sfu.produce(socket.id, roomId, transportId, kind, rtpParameters));
      for (const other of ctx.occupancy.socketsIn(roomId)) {
        if (ctx.occupancy.userOf(other) !== userId) ctx.socket(other)?.emit('new-producer', { producerId: producer.id, userId });
      }
      ctx.whispers.producerChanged(socket.id).catch((err) => ctx.log.warn({ err }, 'whisper re-route failed'));
      return { id: producer.id };
    });

  handle<{ transportId: string; producerId: string; rtpCapabilities: types.RtpCapabilities; roomId: string }>(
    socket, ctx.log, 'transport:consume', consumePayload, async ({ transportId, producerId, rtpCapabilities, roomId }) => {
      inRoom(roomId);
      const consumer = await sfu(() => ctx.sfu.consume(socket.id, roomId, transportId, producerId, rtpCapabilities));
      return {
        id: consumer.id,
        producerId: consumer.producerId,
        kind: consumer.kind,
        rtpParameters: consumer.rtpParameters,
        type: consumer.type,
        producerPaused: consumer.producerPaused,
      };
    });

  handle<{ transportId: string }>(socket, ctx.log, 'transport:restart-ice', transportPayload, async ({ transportId }) => ({ iceParameters: await sfu(() => ctx.sfu.restartIce(socket.id, transportId)) }));

  handle<{ transportId: string }>(socket, ctx.log, 'transport:close', transportPayload, ({ transportId }) => {
    ctx.sfu.closeTransport(socket.id, transportId);
  });

  handle<{ roomId: string; speaking: boolean }>(socket, ctx.log, 'user:speaking', speakingPayload, ({ roomId, speaking }) => {
    inRoom(roomId);
    ctx.relayLatest(userId, 'user:speaking', socket.id, () => {
      // A report that waited for its turn is stale once its sender has left the room.
      if (socket.connected && ctx.occupancy.roomOf(socket.id) === roomId) socket.to(voiceRoom(roomId)).emit('user:speaking', { userId, speaking });
    });
  });

  // Marks the user's chip for everyone; the current state also comes with the occupant records.
  handle<{ roomId: string; muted: boolean; deafened: boolean }>(socket, ctx.log, 'user:voice-state', voiceStatePayload, ({ roomId, muted, deafened }) => {
    inRoom(roomId);
    const before = ctx.occupancy.voiceStateOf(userId);
    ctx.occupancy.setVoiceState(socket.id, { muted, deafened });
    ctx.announceVoiceState(userId, before);
  });

  for (const event of ['ptt:beep', 'ptt:qsl'] as const) {
    handle<{ roomId: string }>(socket, ctx.log, event, cuePayload, ({ roomId }) => {
      inRoom(roomId);
      ctx.spend(userId, event);
      // The sender plays its own cue locally; only the others need it.
      socket.to(voiceRoom(roomId)).emit(event, { userId, roomId });
    });
  }
}
