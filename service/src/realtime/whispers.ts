import type { Pipe } from '../sfu/sfu.js';
import type { RealtimeContext, WhisperRouting, ZSocket } from './context.js';
import { Refusal } from './payload.js';

interface Whisper {
  socketId: string;
  userId: string;
  channelId: string;
  fromRoomId: string;
  toRoomId: string;
  producerId?: string;
  pipe?: Pipe;
  /** Sockets of the target room that were told about this whisper. */
  receivers: Set<string>;
}

const key = (socketId: string, toRoomId: string) => `${socketId}|${toRoomId}`;

type WhisperSources = Pick<RealtimeContext, 'log' | 'occupancy' | 'users' | 'members' | 'rooms' | 'sfu' | 'socket'>;

/**
 * Whispers route a user's one producer into other rooms of the same channel: the producer is
 * piped into the target room's router and announced there as an ordinary new producer.
 */
export class Whispers implements WhisperRouting {
  private active = new Map<string, Whisper>();

  constructor(private ctx: WhisperSources) {}

  async request(socket: ZSocket, fromRoomId: string, toRoomId: string): Promise<void> {
    const { ctx } = this;
    if (ctx.occupancy.roomOf(socket.id) !== fromRoomId) throw new Refusal('not_in_room');
    if (fromRoomId === toRoomId) throw new Refusal('same_room');
    const from = ctx.rooms.byId(fromRoomId);
    const to = ctx.rooms.byId(toRoomId);
    if (!from || !to) throw new Refusal('room_not_found');
    if (to.channel_id !== from.channel_id) throw new Refusal('foreign_room');
    if (!ctx.members.membership(from.channel_id, socket.data.userId)) throw new Refusal('forbidden');
    if (!ctx.sfu.producerOf(socket.id)) throw new Refusal('no_producer');
    const k = key(socket.id, toRoomId);
    if (this.active.has(k)) return;
    const whisper: Whisper = {
      socketId: socket.id,
      userId: socket.data.userId,
      channelId: from.channel_id,
      fromRoomId,
      toRoomId,
      receivers: new Set(),
    };
    this.active.set(k, whisper);
    await this.connect(whisper);
  }

  stop(socketId: string, fromRoomId: string, toRoomId: string): boolean {
    const whisper = this.active.get(key(socketId, toRoomId));
    if (!whisper || whisper.fromRoomId !== fromRoomId) return false;
    this.end(whisper);
    return true;
  }

  stopAllFrom(socketId: string): void {
    for (const w of [...this.active.values()]) if (w.socketId === socketId) this.end(w);
  }

  stopAllInto(roomId: string): void {
    for (const w of [...this.active.values()]) if (w.toRoomId === roomId) this.end(w);
  }

  /** A user who lost a channel stops whispering in it. */
  dropChannelFor(userId: string, channelId: string): void {
    for (const w of [...this.active.values()]) if (w.userId === userId && w.channelId === channelId) this.end(w);
  }

  receiverLeft(socketId: string): void {
    for (const w of this.active.values()) w.receivers.delete(socketId);
  }

  /** Someone entered a room that is being whispered to: pipe (if the room had no router yet) and tell them. */
  async receiverJoined(socket: ZSocket, roomId: string): Promise<void> {
    for (const w of [...this.active.values()]) {
      if (w.toRoomId !== roomId || w.userId === socket.data.userId) continue;
      if (!w.pipe) await this.connect(w);
      else this.announce(w, [socket.id]);
    }
  }

  /** The whisperer produced anew (its old producer was replaced): route the new one. */
  async producerChanged(socketId: string): Promise<void> {
    for (const w of [...this.active.values()]) {
      if (w.socketId !== socketId) continue;
      this.disconnectPipe(w, true);
      await this.connect(w);
    }
  }

  activeCount(): number {
    return this.active.size;
  }

  private isActive(w: Whisper): boolean {
    return this.active.get(key(w.socketId, w.toRoomId)) === w;
  }

  private async connect(w: Whisper): Promise<void> {
    const { ctx } = this;
    const producer = ctx.sfu.producerOf(w.socketId);
    if (!producer) return;
    w.producerId = producer.id;
    await ctx.sfu.setSilencedInOwnRoom(w.socketId, producer.id, true);
    if (!ctx.sfu.hasRouter(w.toRoomId)) return; // nobody there yet; piped when someone arrives
    let pipe: Pipe | undefined;
    try {
      pipe = await ctx.sfu.pipe(producer.id, w.fromRoomId, w.toRoomId);
    } catch (err) {
      ctx.log.warn({ err }, 'whisper pipe failed');
      return;
    }
    if (!pipe) return;
    if (!this.isActive(w) || w.producerId !== producer.id || w.pipe) {
      pipe.pipeConsumer.close();
      pipe.pipeProducer.close();
      return;
    }
    w.pipe = pipe;
    // The target room's router closing (last one left) takes the pipe with it.
    pipe.pipeProducer.observer.once('close', () => {
      if (w.pipe === pipe) {
        w.pipe = undefined;
        w.receivers.clear();
      }
    });
    this.announce(w, ctx.occupancy.socketsIn(w.toRoomId));
  }

  private announce(w: Whisper, socketIds: string[]): void {
    const { ctx } = this;
    if (!w.pipe) return;
    const user = ctx.users.byId(w.userId);
    for (const id of socketIds) {
      if (ctx.occupancy.userOf(id) === w.userId || w.receivers.has(id)) continue;
      const s = ctx.socket(id);
      if (!s) continue;
      w.receivers.add(id);
      s.emit('new-producer', { producerId: w.pipe!.pipeProducer.id, userId: w.userId });
      s.emit('whisper:incoming', { fromUserId: w.userId, fromUsername: user?.username ?? '', fromRoomId: w.fromRoomId });
    }
  }

  /** Closes the receivers' consumers quietly (they are told by whisper:stop-consume instead) and the pipe. */
  private disconnectPipe(w: Whisper, tellReceivers: boolean): void {
    const { ctx } = this;
    // Receivers consume the piped copy, which has its own producer id.
    const routedId = w.pipe?.pipeProducer.id;
    if (routedId) {
      for (const id of w.receivers) {
        ctx.sfu.dropConsumersOf(id, routedId);
        if (tellReceivers) ctx.socket(id)?.emit('whisper:stop-consume', { producerId: routedId });
      }
    }
    w.receivers.clear();
    if (w.pipe) {
      const pipe = w.pipe;
      w.pipe = undefined;
      pipe.pipeConsumer.close();
      pipe.pipeProducer.close();
    }
  }

  private end(w: Whisper): void {
    const { ctx } = this;
    if (!this.isActive(w)) return;
    this.active.delete(key(w.socketId, w.toRoomId));
    const receivers = [...w.receivers];
    this.disconnectPipe(w, true);
    for (const id of receivers) ctx.socket(id)?.emit('whisper:ended', { fromRoomId: w.fromRoomId });
    const stillWhispering = [...this.active.values()].some((o) => o.socketId === w.socketId);
    if (!stillWhispering && w.producerId) {
      ctx.sfu.setSilencedInOwnRoom(w.socketId, w.producerId, false).catch((err) => ctx.log.warn({ err }, 'resume own room failed'));
    }
  }
}
