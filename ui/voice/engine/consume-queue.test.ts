import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CONSUME_RETRY_MS, ConsumeQueue, type ConsumeTarget } from './consume-queue';
import type { Ack, SocketLike } from './signalling';
import type { ConsumerLike, TransportLike } from './sfu-types';
import { globalTimers } from './timers';

type Answer = Ack | 'refuse' | 'hold';

// Answers consume requests in order from `script`; once it runs out every request succeeds.
class ScriptedSocket implements SocketLike {
  requests: string[] = [];
  held: ((a: Ack) => void)[] = [];
  script: Answer[] = [];
  emit(_event: string, payload: unknown, ack?: (a: Ack) => void) {
    const { producerId } = payload as { producerId: string };
    this.requests.push(producerId);
    const next = this.script.shift() ?? { id: `c-${this.requests.length}`, producerId, kind: 'audio', rtpParameters: {} };
    if (next === 'hold') this.held.push(ack!);
    else queueMicrotask(() => ack!(next === 'refuse' ? { error: 'not yet' } : next));
  }
  on() {}
  off() {}
}

class FakeConsumer implements ConsumerLike {
  closed = false;
  track = {} as MediaStreamTrack;
  constructor(public id: string, public producerId: string) {}
  close() {
    this.closed = true;
  }
}

class FakeRecv implements TransportLike {
  id = 'recv-1';
  connectionState = 'new';
  created: FakeConsumer[] = [];
  // Set to hold the library while it creates a consumer.
  gate: Promise<void> | null = null;
  on() {}
  produce(): Promise<never> {
    return Promise.reject(new Error('receive only'));
  }
  async consume(o: Record<string, unknown>) {
    if (this.gate) await this.gate;
    const c = new FakeConsumer(String(o.id), String(o.producerId));
    this.created.push(c);
    return c;
  }
  async restartIce() {}
  close() {}
}

let socket: ScriptedSocket;
let recv: FakeRecv;
let current: boolean;
let adopted: { producerId: string; userId: string | null | undefined }[];
let queue: ConsumeQueue;

const flush = async () => {
  for (let i = 0; i < 20; i++) await Promise.resolve();
};

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  socket = new ScriptedSocket();
  recv = new FakeRecv();
  current = true;
  adopted = [];
  queue = new ConsumeQueue({
    target: (): ConsumeTarget => ({ socket, recv, rtpCapabilities: {}, roomId: 'r1', stillCurrent: () => current }),
    adopt: (c, userId) => adopted.push({ producerId: c.producerId, userId }),
    timers: globalTimers,
  });
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('retries', () => {
  it('reset cancels a pending retry, so it cannot reach the run that follows', async () => {
    socket.script = ['refuse'];
    void queue.consume('p1', 'u1');
    await flush();
    queue.reset();
    await vi.advanceTimersByTimeAsync(CONSUME_RETRY_MS * 5);
    expect(socket.requests).toEqual(['p1']);
    expect(adopted).toEqual([]);
  });

  it('a refusal that arrives after the run changed is not retried', async () => {
    socket.script = ['hold'];
    void queue.consume('p1', 'u1');
    await flush();
    current = false;
    socket.held[0]({ error: 'not yet' });
    await vi.advanceTimersByTimeAsync(CONSUME_RETRY_MS * 5);
    expect(socket.requests).toEqual(['p1']);
  });

  it('a library failure to create the consumer is logged and not retried', async () => {
    recv.gate = Promise.reject(new Error('bad rtp parameters'));
    recv.gate.catch(() => {});
    await queue.consume('p1', 'u1');
    await vi.advanceTimersByTimeAsync(CONSUME_RETRY_MS * 5);
    expect(socket.requests).toEqual(['p1']);
    expect(adopted).toEqual([]);
    expect(vi.mocked(console.warn).mock.calls.map((c) => c[0])).toEqual(['[VoiceEngine] recvTransport.consume failed']);
  });
});

describe('tombstones', () => {
  it.each([
    { name: 'drops the next successful answer for its producer', tomb: 'p1', script: [] as Answer[], adopted: [], left: [] },
    { name: 'outlives refusals and drops the retry that succeeds', tomb: 'p1', script: ['refuse', 'refuse'] as Answer[], adopted: [], left: [] },
    { name: 'leaves other producers alone', tomb: 'p2', script: [] as Answer[], adopted: ['p1'], left: ['p2'] },
  ])('a tombstone $name', async ({ tomb, script, adopted: want, left }) => {
    socket.script = [...script];
    queue.addTombstone(tomb);
    void queue.consume('p1', 'u1');
    await vi.advanceTimersByTimeAsync(CONSUME_RETRY_MS * script.length);
    await flush();
    expect(socket.requests).toHaveLength(script.length + 1);
    expect(adopted.map((a) => a.producerId)).toEqual(want);
    expect(queue.inspect().tombstones).toEqual(left);
    expect(recv.created.map((c) => c.producerId)).toEqual(want);
  });

  it('is spent once: the producer announced again afterwards is consumed', async () => {
    queue.addTombstone('p1');
    await queue.consume('p1', 'u1');
    await queue.consume('p1', 'u1');
    expect(adopted).toEqual([{ producerId: 'p1', userId: 'u1' }]);
  });

  it.each([
    { name: 'the producer closes', during: () => queue.addTombstone('p1'), closed: true },
    { name: 'the run changes', during: () => (current = false), closed: true },
    { name: 'nothing happens', during: () => {}, closed: false },
  ])('when $name while the library creates the consumer', async ({ during, closed }) => {
    let open!: () => void;
    recv.gate = new Promise<void>((r) => (open = r));
    void queue.consume('p1', 'u1');
    await flush();
    during();
    open();
    await flush();
    expect(recv.created).toHaveLength(1);
    expect(recv.created[0].closed).toBe(closed);
    expect(adopted).toHaveLength(closed ? 0 : 1);
    expect(queue.inspect().tombstones).toEqual([]);
  });
});

describe('deferred producers', () => {
  it('are consumed in order of arrival once, and reset forgets them with the tombstones', async () => {
    queue.defer({ producerId: 'a', userId: 'u1' });
    queue.defer({ producerId: 'b', userId: 'u2' });
    queue.consumeDeferred();
    queue.consumeDeferred();
    await flush();
    expect(socket.requests).toEqual(['a', 'b']);
    expect(adopted).toEqual([{ producerId: 'a', userId: 'u1' }, { producerId: 'b', userId: 'u2' }]);

    queue.defer({ producerId: 'c', userId: 'u3' });
    queue.addTombstone('d');
    queue.reset();
    expect(queue.inspect()).toEqual({ deferred: [], tombstones: [] });
    queue.consumeDeferred();
    await flush();
    expect(socket.requests).toEqual(['a', 'b']);
  });
});
