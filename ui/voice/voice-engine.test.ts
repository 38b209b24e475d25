import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { VoiceEngine, type ConsumerLike, type DeviceLike, type ProducerLike, type TransportLike } from './voice-engine';
import { initialVoiceState, useVoiceStore } from './voiceStore';
import { useSettingsStore } from '../core/stores/settingsStore';
import { GAIN_RAMP_TIME_CONSTANT } from './playback/gain-ramp';

type Wire = Record<string, unknown>;
type AckFn = (payload: Wire) => Wire;

class FakeSocket {
  emitted: { event: string; payload: Wire; hasAck: boolean }[] = [];
  listeners = new Map<string, Set<(...a: unknown[]) => void>>();
  pendingAcks: { event: string; payload: Wire; ack: (a: Wire) => void }[] = [];
  answers: Record<string, AckFn | 'hold'> = {};
  emit(event: string, payload: Wire, ack?: (a: Wire) => void) {
    this.emitted.push({ event, payload, hasAck: !!ack });
    if (!ack) return;
    const answer = this.answers[event];
    if (answer === 'hold') this.pendingAcks.push({ event, payload, ack });
    else if (answer) queueMicrotask(() => ack(answer(payload)));
    else queueMicrotask(() => ack({}));
  }
  on(event: string, fn: (...a: unknown[]) => void) {
    if (!this.listeners.has(event)) this.listeners.set(event, new Set());
    this.listeners.get(event)!.add(fn);
  }
  off(event: string, fn: (...a: unknown[]) => void) {
    this.listeners.get(event)?.delete(fn);
  }
  fire(event: string, payload?: Wire) {
    for (const fn of this.listeners.get(event) ?? []) fn(payload);
  }
  count(event: string) {
    return this.emitted.filter((e) => e.event === event).length;
  }
}

class FakeProducer implements ProducerLike {
  closed = false;
  paused = false;
  replaceFails = false;
  constructor(public id: string, public track: MediaStreamTrack | null) {}
  pause() { this.paused = true; }
  resume() { this.paused = false; }
  close() { this.closed = true; }
  async replaceTrack({ track }: { track: MediaStreamTrack | null }) {
    if (this.replaceFails) throw new Error('nope');
    this.track = track;
  }
}

class FakeConsumer implements ConsumerLike {
  closed = false;
  track: MediaStreamTrack;
  constructor(public id: string, public producerId: string) {
    this.track = { id: 'track-' + id } as unknown as MediaStreamTrack;
  }
  close() { this.closed = true; }
}

class FakeTransport implements TransportLike {
  connectionState = 'new';
  closed = false;
  handlers = new Map<string, (...a: unknown[]) => void>();
  produced: FakeProducer[] = [];
  produceOptions: Wire[] = [];
  consumed: FakeConsumer[] = [];
  restartIceCalls: unknown[] = [];
  restartThrows = false;
  constructor(public id: string, public direction: string) {}
  on(event: string, fn: (...a: unknown[]) => void) { this.handlers.set(event, fn); }
  setState(state: string) {
    this.connectionState = state;
    this.handlers.get('connectionstatechange')?.(state);
  }
  async produce(opts: Wire) {
    this.produceOptions.push(opts);
    // The library asks the application for the producer id through the "produce" event.
    const { id } = await new Promise<{ id: string }>((resolve, reject) =>
      this.handlers.get('produce')!({ kind: 'audio', rtpParameters: { x: 1 } }, resolve, reject),
    );
    const p = new FakeProducer(id, opts.track as MediaStreamTrack);
    this.produced.push(p);
    return p;
  }
  consumeGate: Promise<void> | null = null;
  async consume(opts: Wire) {
    if (this.consumeGate) await this.consumeGate;
    const c = new FakeConsumer(String(opts.id), String(opts.producerId));
    this.consumed.push(c);
    return c;
  }
  async restartIce(opts: { iceParameters: unknown }) {
    this.restartIceCalls.push(opts.iceParameters);
    if (this.restartThrows) throw new Error('boom');
  }
  close() { this.closed = true; }
}

class FakeDevice implements DeviceLike {
  rtpCapabilities = { device: true };
  loadFails = false;
  transports: FakeTransport[] = [];
  async load() {
    if (this.loadFails) throw new Error('bad caps');
  }
  createSendTransport(o: { id: string }) {
    const t = new FakeTransport(o.id, 'send');
    this.transports.push(t);
    return t;
  }
  createRecvTransport(o: { id: string }) {
    const t = new FakeTransport(o.id, 'recv');
    this.transports.push(t);
    return t;
  }
}

// A gain node that records how its gain is set; the value is where the last change is heading.
function fakeGainNode() {
  const ramps: [number, number, number][] = [];
  const assigned: number[] = [];
  let value = 1;
  const gain = {
    get value() {
      return value;
    },
    set value(v: number) {
      assigned.push(v);
      value = v;
    },
    setTargetAtTime(target: number, startTime: number, timeConstant: number) {
      ramps.push([target, startTime, timeConstant]);
      value = target;
      return gain;
    },
  };
  return { gain, context: { currentTime: 12.5 }, ramps, assigned };
}
type FakeGainNode = ReturnType<typeof fakeGainNode>;

const mixer = { attach: vi.fn(), detach: vi.fn(), detachAll: vi.fn(), gainNode: vi.fn(), setOutputDevice: vi.fn(async () => {}) };
let socket: FakeSocket;
let devices: FakeDevice[];
let engine: VoiceEngine;
let nextId = 0;
const track = (id = 'mic') => ({ id, kind: 'audio' }) as unknown as MediaStreamTrack;
const flush = async () => {
  for (let i = 0; i < 20; i++) await Promise.resolve();
};

function setup(opts: { loadFails?: boolean } = {}) {
  socket = new FakeSocket();
  socket.answers['transport:create'] = (p) => ({ id: `${p.direction}-${++nextId}`, iceParameters: {}, iceCandidates: [], dtlsParameters: {} });
  socket.answers['transport:produce'] = () => ({ id: `prod-${++nextId}` });
  socket.answers['transport:consume'] = (p) => ({ id: `cons-${++nextId}`, producerId: p.producerId, kind: 'audio', rtpParameters: {} });
  devices = [];
  engine = new VoiceEngine({
    getSocket: () => socket,
    createDevice: () => {
      const d = new FakeDevice();
      d.loadFails = !!opts.loadFails;
      devices.push(d);
      return d;
    },
    mixer: () => mixer,
    voiceGain: (userId) => (userId === 'quiet' ? 0.25 : 1),
  });
  engine.start();
}

async function join(room = 'r1', pending: { producerId: string; userId: string }[] = []) {
  const v = useVoiceStore.getState();
  v.setRoom(room);
  v.setRtpCapabilities({ codecs: [] });
  if (pending.length) v.setPendingProducers(pending);
  await flush();
}

const send = () => devices[devices.length - 1].transports.find((t: FakeTransport) => t.direction === 'send')!;
const recv = () => devices[devices.length - 1].transports.find((t: FakeTransport) => t.direction === 'recv')!;

beforeEach(() => {
  vi.useFakeTimers();
  useVoiceStore.setState({ ...initialVoiceState });
  useSettingsStore.setState({ outputVolume: 1, audioOutputId: null });
  for (const f of Object.values(mixer)) f.mockClear();
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

afterEach(() => {
  engine?.stop();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const logged = (text: string) =>
  [...vi.mocked(console.warn).mock.calls, ...vi.mocked(console.log).mock.calls].some((c) => String(c[0]).includes(text));

describe('engine run', () => {
  it('creates one send and one receive transport, produces with the codec options and consumes pending producers', async () => {
    setup();
    await engine.replaceOrProduce(track());
    expect(socket.count('transport:produce')).toBe(0);
    await join('r1', [{ producerId: 'p-a', userId: 'ana' }]);
    expect(useVoiceStore.getState().transportState).toBe('connecting');
    expect(socket.emitted.filter((e) => e.event === 'transport:create').map((e) => e.payload)).toEqual([
      { roomId: 'r1', direction: 'send' },
      { roomId: 'r1', direction: 'recv' },
    ]);
    expect(send().produceOptions[0]).toMatchObject({
      encodings: [{ maxBitrate: 64000 }],
      codecOptions: { opusStereo: false, opusFec: true, opusDtx: false, opusMaxPlaybackRate: 48000, opusPtime: 20 },
      stopTracks: false,
    });
    expect(socket.emitted.find((e) => e.event === 'transport:produce')!.payload).toEqual({
      transportId: send().id, kind: 'audio', rtpParameters: { x: 1 }, roomId: 'r1',
    });
    expect(socket.emitted.find((e) => e.event === 'transport:consume')!.payload).toEqual({
      transportId: recv().id, producerId: 'p-a', rtpCapabilities: { device: true }, roomId: 'r1',
    });
    expect(useVoiceStore.getState().pendingProducers).toEqual([]);
    expect(mixer.attach).toHaveBeenCalledWith(expect.stringMatching(/^cons-/), expect.anything(), 1);
    expect(engine.inspect().userConsumers.ana).toHaveLength(1);
  });

  it('the optimistic timer sets connected after 5 s even with nothing flowing', async () => {
    setup();
    await join();
    await vi.advanceTimersByTimeAsync(4999);
    expect(useVoiceStore.getState().transportState).toBe('connecting');
    await vi.advanceTimersByTimeAsync(1);
    expect(useVoiceStore.getState().transportState).toBe('connected');
  });

  it('the optimistic timer leaves "failed" alone while a transport is still failed', async () => {
    setup();
    socket.answers['transport:restart-ice'] = 'hold';
    await join();
    send().setState('failed');
    await vi.advanceTimersByTimeAsync(5000);
    expect(useVoiceStore.getState().transportState).toBe('failed');
    send().setState('connected');
    expect(useVoiceStore.getState().transportState).toBe('connected');
  });

  it('a transport state drives the status; failed starts an ICE restart', async () => {
    setup();
    socket.answers['transport:restart-ice'] = () => ({ iceParameters: { ufrag: 'new' } });
    await join();
    send().setState('connected');
    expect(useVoiceStore.getState().transportState).toBe('connected');
    recv().setState('failed');
    expect(useVoiceStore.getState().transportState).toBe('failed');
    await flush();
    expect(socket.emitted.find((e) => e.event === 'transport:restart-ice')!.payload).toEqual({ transportId: recv().id });
    expect(recv().restartIceCalls).toEqual([{ ufrag: 'new' }]);
    expect(logged('[VoiceEngine] restart ICE recv OK')).toBe(true);
    recv().setState('completed');
    expect(useVoiceStore.getState().transportState).toBe('connected');
  });

  it('device load failure sets failed, logs and creates nothing', async () => {
    setup({ loadFails: true });
    await join();
    expect(useVoiceStore.getState().transportState).toBe('failed');
    expect(logged('[VoiceEngine] device.load failed')).toBe(true);
    expect(socket.count('transport:create')).toBe(0);
  });

  it('a refused send transport still consumes and still turns connected by the timer', async () => {
    setup();
    socket.answers['transport:create'] = (p) => (p.direction === 'send' ? { error: 'no' } : { id: 'recv-x' });
    await engine.replaceOrProduce(track());
    await join('r1', [{ producerId: 'p1', userId: 'u1' }]);
    expect(devices[0].transports.map((t) => t.direction)).toEqual(['recv']);
    expect(socket.count('transport:produce')).toBe(0);
    expect(socket.count('transport:consume')).toBe(1);
    await vi.advanceTimersByTimeAsync(5000);
    expect(useVoiceStore.getState().transportState).toBe('connected');
  });

  it('a voice server out of media ports shows busy, gives back the half it got and consumes nothing', async () => {
    setup();
    socket.answers['transport:create'] = (p) => (p.direction === 'recv' ? { error: 'sfu_busy' } : { id: 'send-x', iceParameters: {}, iceCandidates: [], dtlsParameters: {} });
    await engine.replaceOrProduce(track());
    await join('r1', [{ producerId: 'p1', userId: 'u1' }]);
    expect(useVoiceStore.getState().transportState).toBe('busy');
    expect(socket.emitted.filter((e) => e.event === 'transport:close').map((e) => e.payload)).toEqual([{ transportId: 'send-x' }]);
    expect(socket.count('transport:produce')).toBe(0);
    expect(socket.count('transport:consume')).toBe(0);
    await vi.advanceTimersByTimeAsync(5000);
    expect(useVoiceStore.getState().transportState).toBe('busy');
  });

  it('transport connect forwards DTLS parameters and fails the callback with the service text', async () => {
    setup();
    socket.answers['transport:connect'] = (p) => (String(p.transportId).startsWith('recv') ? { error: 'dtls refused' } : {});
    await join();
    const ok = vi.fn();
    const bad = vi.fn();
    send().handlers.get('connect')!({ dtlsParameters: { role: 'client' } }, ok, bad);
    await flush();
    expect(ok).toHaveBeenCalled();
    expect(socket.emitted.find((e) => e.event === 'transport:connect')!.payload).toEqual({ transportId: send().id, dtlsParameters: { role: 'client' } });
    const ok2 = vi.fn();
    const bad2 = vi.fn();
    recv().handlers.get('connect')!({ dtlsParameters: {} }, ok2, bad2);
    await flush();
    expect(ok2).not.toHaveBeenCalled();
    expect(bad2.mock.calls[0][0].message).toBe('dtls refused');
  });

  it('leaving ends the run: closes producer, consumers and transports and tells the service', async () => {
    setup();
    await engine.replaceOrProduce(track());
    await join('r1', [{ producerId: 'p1', userId: 'u1' }]);
    const s = send();
    const r = recv();
    const producer = s.produced[0];
    const consumer = r.consumed[0];
    useVoiceStore.getState().setRoom(null);
    expect(producer.closed && consumer.closed && s.closed && r.closed).toBe(true);
    expect(mixer.detachAll).toHaveBeenCalled();
    const closes = socket.emitted.filter((e) => e.event === 'transport:close');
    expect(closes.map((c) => [c.payload.transportId, c.hasAck])).toEqual([[s.id, false], [r.id, false]]);
    expect(useVoiceStore.getState().transportState).toBeNull();
    // Timers of the ended run do nothing.
    await vi.advanceTimersByTimeAsync(20000);
    expect(useVoiceStore.getState().transportState).toBeNull();
  });

  it('a run cancelled while transports are being created keeps nothing', async () => {
    setup();
    socket.answers['transport:create'] = 'hold';
    await join('r1');
    useVoiceStore.getState().setRoom(null);
    for (const p of socket.pendingAcks) p.ack({ id: `${p.payload.direction}-late` });
    await flush();
    expect(devices[0].transports).toEqual([]);
    expect(engine.inspect().send).toBeNull();
    expect(socket.emitted.filter((e) => e.event === 'transport:close').map((e) => e.payload.transportId).sort()).toEqual(['recv-late', 'send-late']);
  });
});

describe('producing', () => {
  it('replaceOrProduce swaps the track in place and recreates the producer when replacing fails', async () => {
    setup();
    await engine.replaceOrProduce(track('a'));
    await join();
    const first = send().produced[0];
    await engine.replaceOrProduce(track('b'));
    expect(send().produced).toHaveLength(1);
    expect(first.track?.id).toBe('b');
    first.replaceFails = true;
    await engine.replaceOrProduce(track('c'));
    await flush();
    expect(logged('[VoiceEngine] replaceTrack failed, recreating producer')).toBe(true);
    expect(first.closed).toBe(true);
    expect(send().produced).toHaveLength(2);
    expect(send().produced[1].track?.id).toBe('c');
  });

  it('a new producer is paused at once when hard-muted or deafened', async () => {
    for (const flags of [{ hardMuted: true }, { deafened: true }, {}]) {
      setup();
      useVoiceStore.setState({ ...initialVoiceState, ...flags });
      await engine.replaceOrProduce(track());
      const v = useVoiceStore.getState();
      v.setRoom('r1');
      useVoiceStore.setState(flags); // setRoom clears deafened; restore for the produce
      v.setRtpCapabilities({});
      await flush();
      expect(send().produced[0].paused).toBe(Object.keys(flags).length > 0);
      engine.stop();
    }
  });

  it('the transmit flag pauses or resumes by hard mute and deafen; toggling those alone does not', async () => {
    setup();
    await engine.replaceOrProduce(track());
    await join();
    const p = send().produced[0];
    useVoiceStore.getState().toggleDeafen();
    expect(p.paused).toBe(false);
    useVoiceStore.getState().toggleMute(); // transmit flag true → false
    await flush();
    expect(p.paused).toBe(true);
    useVoiceStore.getState().toggleDeafen();
    useVoiceStore.getState().setPttHeld(true); // false → true
    await flush();
    expect(p.paused).toBe(false);
  });

  it('producer:closed for the held producer re-produces; another id changes nothing', async () => {
    setup();
    await engine.replaceOrProduce(track());
    await join();
    const p = send().produced[0];
    socket.fire('producer:closed', { producerId: 'someone-else', reason: 'x' });
    await flush();
    expect(send().produced).toHaveLength(1);
    expect(p.closed).toBe(false);
    socket.fire('producer:closed', { producerId: p.id, reason: 'transport closed' });
    await flush();
    expect(logged('[VoiceEngine] producer cerrado por server (reason=transport closed) — recreando')).toBe(true);
    expect(p.closed).toBe(true);
    expect(send().produced).toHaveLength(2);
    expect(send().produced[1].track).toBe(p.track);
  });

  it('the producer watchdog resumes a producer left paused without mute or deafen', async () => {
    setup();
    await engine.replaceOrProduce(track());
    await join();
    const p = send().produced[0];
    useVoiceStore.setState({ hardMuted: true });
    p.pause();
    await vi.advanceTimersByTimeAsync(10000);
    expect(p.paused).toBe(true);
    useVoiceStore.setState({ hardMuted: false });
    await vi.advanceTimersByTimeAsync(10000);
    expect(p.paused).toBe(false);
    expect(logged('[VoiceEngine] watchdog: producer pausado sin hardMute/deafen — resumiendo')).toBe(true);
  });

  it('a failed produce is logged and leaves no producer', async () => {
    setup();
    socket.answers['transport:produce'] = () => ({ error: 'not allowed' });
    await engine.replaceOrProduce(track());
    await join();
    expect(engine.inspect().producer).toBeNull();
    expect(logged('[VoiceEngine] produce failed')).toBe(true);
  });
});

describe('consuming', () => {
  it('a new-producer before the receive transport exists is consumed once it does', async () => {
    setup();
    socket.answers['transport:create'] = 'hold';
    await join();
    socket.fire('new-producer', { producerId: 'early', userId: 'u9' });
    expect(engine.inspect().early).toEqual([{ producerId: 'early', userId: 'u9' }]);
    for (const p of socket.pendingAcks) p.ack({ id: `${p.payload.direction}-1` });
    await flush();
    expect(socket.emitted.filter((e) => e.event === 'transport:consume').map((e) => e.payload.producerId)).toEqual(['early']);
    expect(engine.inspect().early).toEqual([]);
    expect(engine.inspect().userConsumers.u9).toHaveLength(1);
  });

  it('a refused consume is retried every 800 ms up to four requests, then abandoned silently', async () => {
    setup();
    socket.answers['transport:consume'] = () => ({ error: 'not yet' });
    await join();
    socket.fire('new-producer', { producerId: 'p1', userId: 'u1' });
    await flush();
    expect(socket.count('transport:consume')).toBe(1);
    for (let i = 2; i <= 4; i++) {
      await vi.advanceTimersByTimeAsync(799);
      expect(socket.count('transport:consume')).toBe(i - 1);
      await vi.advanceTimersByTimeAsync(1);
      expect(socket.count('transport:consume')).toBe(i);
    }
    await vi.advanceTimersByTimeAsync(5000);
    expect(socket.count('transport:consume')).toBe(4);
    expect(mixer.attach).not.toHaveBeenCalled();
  });

  it('a retry succeeds on the third attempt', async () => {
    setup();
    let n = 0;
    socket.answers['transport:consume'] = (p) => (++n < 3 ? { error: 'x' } : { id: 'c-ok', producerId: p.producerId, kind: 'audio', rtpParameters: {} });
    await join();
    socket.fire('new-producer', { producerId: 'p1', userId: 'u1' });
    await vi.advanceTimersByTimeAsync(1600);
    expect(engine.inspect().consumers).toEqual(['c-ok']);
  });

  it('an answer for a room left meanwhile is dropped and no retry follows', async () => {
    setup();
    socket.answers['transport:consume'] = 'hold';
    await join('r1');
    socket.fire('new-producer', { producerId: 'p1', userId: 'u1' });
    await flush();
    const held = socket.pendingAcks.pop()!;
    await join('r2');
    held.ack({ id: 'stale', producerId: 'p1', kind: 'audio', rtpParameters: {} });
    await flush();
    expect(engine.inspect().consumers).toEqual([]);
    expect(mixer.attach).not.toHaveBeenCalled();
  });

  it('whisper:stop-consume before the answer leaves no consumer (tombstone on the answer)', async () => {
    setup();
    socket.answers['transport:consume'] = 'hold';
    await join();
    socket.fire('new-producer', { producerId: 'w1', userId: 'u1' });
    await flush();
    socket.fire('whisper:stop-consume', { producerId: 'w1' });
    expect(engine.inspect().tombstones).toEqual(['w1']);
    socket.pendingAcks[0].ack({ id: 'c1', producerId: 'w1', kind: 'audio', rtpParameters: {} });
    await flush();
    expect(recv().consumed).toEqual([]);
    expect(engine.inspect().consumers).toEqual([]);
    expect(engine.inspect().tombstones).toEqual([]);
  });

  it('whisper:stop-consume while the library creates the consumer closes the new consumer', async () => {
    setup();
    await join();
    let open!: () => void;
    recv().consumeGate = new Promise<void>((r) => (open = r));
    socket.fire('new-producer', { producerId: 'w2', userId: 'u1' });
    await flush();
    socket.fire('whisper:stop-consume', { producerId: 'w2' });
    open();
    await flush();
    expect(recv().consumed[0].closed).toBe(true);
    expect(engine.inspect().consumers).toEqual([]);
    expect(mixer.attach).not.toHaveBeenCalled();
  });

  it('consumer-closed and whisper:stop-consume close, detach and clean both user maps', async () => {
    setup();
    await join('r1', [
      { producerId: 'a1', userId: 'ana' },
      { producerId: 'a2', userId: 'ana' },
      { producerId: 'b1', userId: 'ben' },
    ]);
    const ids = engine.inspect().consumers;
    expect(ids).toHaveLength(3);
    socket.fire('consumer-closed', { consumerId: ids[0] });
    expect(mixer.detach).toHaveBeenCalledWith(ids[0]);
    expect(engine.inspect().userConsumers.ana).toEqual([ids[1]]);
    socket.fire('whisper:stop-consume', { producerId: 'a2' });
    expect(engine.inspect().userConsumers.ana).toBeUndefined();
    expect(engine.inspect().tombstones).toEqual([]);
    expect(engine.inspect().consumers).toEqual([ids[2]]);
  });

  it('setUserVolume sets that user’s consumers to outputVolume × volume, capped, not while deafened', async () => {
    setup();
    const nodes: Record<string, FakeGainNode> = {};
    mixer.gainNode.mockImplementation((id: string) => (nodes[id] ??= fakeGainNode()));
    await join('r1', [{ producerId: 'a1', userId: 'ana' }, { producerId: 'b1', userId: 'ben' }]);
    const [a, b] = engine.inspect().consumers;
    useSettingsStore.setState({ outputVolume: 0.5 });
    for (const [vol, want] of [[0.5, 0.25], [2, 1], [3, 1], [0, 0]] as const) {
      engine.setUserVolume('ana', vol);
      expect(nodes[a].gain.value).toBe(want);
    }
    expect(nodes[b]).toBeUndefined();
    useVoiceStore.setState({ deafened: true });
    engine.setUserVolume('ana', 1);
    expect(nodes[a].gain.value).toBe(0);
    void b;
  });

  it('the starting gain comes from the playback rule and a chosen output device is applied', async () => {
    setup();
    useSettingsStore.setState({ audioOutputId: 'spk-2' });
    await join('r1', [{ producerId: 'q1', userId: 'quiet' }]);
    expect(mixer.attach.mock.calls[0][2]).toBe(0.25);
    expect(mixer.setOutputDevice).toHaveBeenCalledWith('spk-2');
  });

  it('room events are only heard while a room is joined', async () => {
    setup();
    expect(socket.listeners.get('new-producer')?.size ?? 0).toBe(0);
    await join();
    for (const ev of ['new-producer', 'consumer-closed', 'whisper:stop-consume', 'producer:closed', 'network:quality']) {
      expect(socket.listeners.get(ev)?.size).toBe(1);
    }
    useVoiceStore.getState().setRoom(null);
    expect(socket.listeners.get('new-producer')?.size).toBe(0);
  });
});

describe('transport health', () => {
  it('watchdog streak: logs, restarts unhealthy transports, fails at 3 and recovers', async () => {
    setup();
    socket.answers['transport:restart-ice'] = () => ({ error: 'gone' });
    await join();
    send().connectionState = 'connected';
    recv().connectionState = 'checking';
    await vi.advanceTimersByTimeAsync(8000);
    expect(logged('[VoiceEngine] watchdog: send=connected recv=checking streak=1 — restart ICE')).toBe(true);
    expect(socket.emitted.filter((e) => e.event === 'transport:restart-ice').map((e) => e.payload.transportId)).toEqual([recv().id]);
    expect(logged('[VoiceEngine] restart ICE recv failed: gone')).toBe(true);
    await vi.advanceTimersByTimeAsync(8000);
    expect(useVoiceStore.getState().transportState).toBe('connected'); // optimistic, streak 2
    await vi.advanceTimersByTimeAsync(8000);
    expect(engine.inspect().streak).toBe(3);
    expect(useVoiceStore.getState().transportState).toBe('failed');
    recv().connectionState = 'connected';
    await vi.advanceTimersByTimeAsync(8000);
    expect(logged('[VoiceEngine] transport recuperado')).toBe(true);
    expect(engine.inspect().streak).toBe(0);
    // "failed" stays until a transport reports connected again.
    expect(useVoiceStore.getState().transportState).toBe('failed');
    recv().setState('connected');
    expect(useVoiceStore.getState().transportState).toBe('connected');
  });

  it('a healthy streak resets without logging recovery', async () => {
    setup();
    await join();
    await vi.advanceTimersByTimeAsync(16000);
    expect(logged('transport recuperado')).toBe(false);
    expect(logged('watchdog: send=')).toBe(false);
  });

  it('ICE restart time-out after 5 s; a late answer is ignored', async () => {
    setup();
    socket.answers['transport:restart-ice'] = 'hold';
    await join();
    send().setState('disconnected');
    await vi.advanceTimersByTimeAsync(4999);
    expect(logged('restart ICE send timeout')).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(logged('[VoiceEngine] restart ICE send timeout')).toBe(true);
    socket.pendingAcks[0].ack({ iceParameters: { late: true } });
    await flush();
    expect(send().restartIceCalls).toEqual([]);
  });

  it('ICE restart without parameters or with a throwing library logs its line', async () => {
    setup();
    socket.answers['transport:restart-ice'] = () => ({});
    await join();
    send().setState('failed');
    await flush();
    expect(logged('[VoiceEngine] restart ICE send failed: no params')).toBe(true);
    socket.answers['transport:restart-ice'] = () => ({ iceParameters: {} });
    recv().restartThrows = true;
    recv().setState('failed');
    await flush();
    expect(logged('[VoiceEngine] restartIce(recv) threw')).toBe(true);
  });
});

describe('link readings', () => {
  it('follow the run: its transports are read while it lives, and the figures go with the room', async () => {
    setup();
    await join('r1');
    const stats = (rttS: number) => vi.fn(async () => new Map([['CP', { id: 'CP', type: 'candidate-pair', nominated: true, state: 'succeeded', currentRoundTripTime: rttS }]]));
    const first = Object.assign(recv(), { getStats: stats(0.03) });
    await vi.advanceTimersByTimeAsync(2000);
    expect(useVoiceStore.getState().link).toMatchObject({ rttMs: 30, quality: 'excelente' });
    useVoiceStore.getState().setRoom('r2');
    expect(useVoiceStore.getState().link).toBeNull();
    useVoiceStore.getState().setRtpCapabilities({ codecs: [] });
    await flush();
    Object.assign(send(), { getStats: stats(0.25) });
    await vi.advanceTimersByTimeAsync(2000);
    expect(useVoiceStore.getState().link).toMatchObject({ rttMs: 250, quality: 'regular' });
    useVoiceStore.getState().setRoom(null);
    await vi.advanceTimersByTimeAsync(10000);
    expect(useVoiceStore.getState().link).toBeNull();
    expect(first.getStats).toHaveBeenCalledOnce();
  });
});

describe('without a socket', () => {
  it('a run stays connecting', async () => {
    engine = new VoiceEngine({ getSocket: () => null, createDevice: () => new FakeDevice(), mixer: () => mixer, voiceGain: () => 1 });
    engine.start();
    await join();
    await vi.advanceTimersByTimeAsync(20000);
    expect(useVoiceStore.getState().transportState).toBe('connecting');
  });
});

describe('gain refresh', () => {
  it('refreshGains applies the playback rule to every consumer of a known user', async () => {
    setup();
    const nodes: Record<string, FakeGainNode> = {};
    mixer.gainNode.mockImplementation((id: string) => (nodes[id] ??= fakeGainNode()));
    await join('r1', [{ producerId: 'a1', userId: 'quiet' }, { producerId: 'b1', userId: 'ben' }]);
    const [a, b] = engine.inspect().consumers;
    engine.refreshGains();
    expect([nodes[a].gain.value, nodes[b].gain.value]).toEqual([0.25, 1]);
  });
});

describe('gain ramps', () => {
  it.each([
    { name: 'refreshGains', change: () => engine.refreshGains(), want: 0.25 },
    { name: 'setUserVolume', change: () => engine.setUserVolume('quiet', 0.5), want: 0.5 },
  ])('$name ramps a playing voice to $want from now instead of jumping', async ({ change, want }) => {
    setup();
    const nodes: Record<string, FakeGainNode> = {};
    mixer.gainNode.mockImplementation((id: string) => (nodes[id] ??= fakeGainNode()));
    await join('r1', [{ producerId: 'q1', userId: 'quiet' }]);
    const [id] = engine.inspect().consumers;
    change();
    expect(nodes[id].ramps).toEqual([[want, 12.5, GAIN_RAMP_TIME_CONSTANT]]);
    expect(nodes[id].assigned).toEqual([]);
  });
});

describe('track hand-over during a produce', () => {
  it('a track handed over while the first produce is under way ends up on the producer', async () => {
    setup();
    socket.answers['transport:produce'] = 'hold';
    await engine.replaceOrProduce(track('old'));
    await join();
    void engine.replaceOrProduce(track('new'));
    await flush();
    socket.pendingAcks.find((p) => p.event === 'transport:produce')!.ack({ id: 'prod-x' });
    await flush();
    expect(send().produced).toHaveLength(1);
    expect(send().produced[0].track?.id).toBe('new');
  });
});
