import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Ack, SocketLike } from './signalling';
import type { ConsumerLike, ProducerLike, TransportLike } from './sfu-types';
import { globalTimers } from './timers';
import { ICE_RESTART_TIMEOUT_MS, OPTIMISTIC_MS, TransportHealth, WATCHDOG_MS, isHealthy, type TransportLabel } from './transport-health';

// Answers restart requests with `answer`, or keeps the acknowledgement when it is 'hold'.
class RestartSocket implements SocketLike {
  restarts: string[] = [];
  held: ((a: Ack) => void)[] = [];
  answer: Ack | 'hold' = { iceParameters: { ufrag: 'u' } };
  emit(_event: string, payload: unknown, ack?: (a: Ack) => void) {
    this.restarts.push((payload as { transportId: string }).transportId);
    const answer = this.answer;
    if (answer === 'hold') this.held.push(ack!);
    else queueMicrotask(() => ack!(answer));
  }
  on() {}
  off() {}
}

class FakeTransport implements TransportLike {
  stateListener: ((state: string) => void) | null = null;
  iceRestarts: unknown[] = [];
  restartThrows = false;
  constructor(public id: string, public connectionState = 'new') {}
  on(event: string, fn: (state: string) => void) {
    if (event === 'connectionstatechange') this.stateListener = fn;
  }
  setState(state: string) {
    this.connectionState = state;
    this.stateListener?.(state);
  }
  produce(): Promise<ProducerLike> {
    return Promise.reject(new Error('unused'));
  }
  consume(): Promise<ConsumerLike> {
    return Promise.reject(new Error('unused'));
  }
  async restartIce({ iceParameters }: { iceParameters: unknown }) {
    this.iceRestarts.push(iceParameters);
    if (this.restartThrows) throw new Error('boom');
  }
  close() {}
}

let socket: RestartSocket | null;
let states: string[];

const logged = () => [...vi.mocked(console.warn).mock.calls, ...vi.mocked(console.log).mock.calls].map((c) => String(c[0]));
const health = (send: FakeTransport | null, recv: FakeTransport | null) =>
  new TransportHealth({ getSocket: () => socket, setTransportState: (s) => states.push(s), timers: globalTimers }, send, recv);

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  socket = new RestartSocket();
  states = [];
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('isHealthy', () => {
  it.each([
    ['new', true],
    ['connected', true],
    ['completed', true],
    ['connecting', false],
    ['checking', false],
    ['disconnected', false],
    ['failed', false],
    ['closed', false],
  ])('%s → %s', (state, want) => {
    expect(isHealthy(state)).toBe(want);
  });
});

interface RestartCase {
  name: string;
  answer: Ack | 'hold';
  throws: boolean;
  ok: boolean;
  applied: number;
  line: string;
}

const restartCases: RestartCase[] = [
  { name: 'parameters given', answer: { iceParameters: { ufrag: 'n' } }, throws: false, ok: true, applied: 1, line: '[VoiceEngine] restart ICE send OK' },
  { name: 'refused', answer: { error: 'gone' }, throws: false, ok: false, applied: 0, line: '[VoiceEngine] restart ICE send failed: gone' },
  { name: 'answered without parameters', answer: {}, throws: false, ok: false, applied: 0, line: '[VoiceEngine] restart ICE send failed: no params' },
  { name: 'answered with nothing', answer: undefined, throws: false, ok: false, applied: 0, line: '[VoiceEngine] restart ICE send failed: no params' },
  { name: 'rejected by the library', answer: { iceParameters: {} }, throws: true, ok: false, applied: 1, line: '[VoiceEngine] restartIce(send) threw' },
  { name: 'not answered in time', answer: 'hold', throws: false, ok: false, applied: 0, line: '[VoiceEngine] restart ICE send timeout' },
];

describe('restartIce', () => {
  it.each(restartCases)('$name resolves $ok and logs its line', async ({ answer, throws, ok, applied, line }) => {
    socket!.answer = answer;
    const send = new FakeTransport('s1');
    send.restartThrows = throws;
    const result = health(send, null).restartIce(send, 'send');
    await vi.advanceTimersByTimeAsync(ICE_RESTART_TIMEOUT_MS);
    await expect(result).resolves.toBe(ok);
    expect(socket!.restarts).toEqual(['s1']);
    expect(send.iceRestarts).toHaveLength(applied);
    expect(logged()).toEqual([line]);
  });

  it('asks nothing without a socket or a transport', async () => {
    const send = new FakeTransport('s1');
    const h = health(send, null);
    await expect(h.restartIce(null, 'recv')).resolves.toBe(false);
    const asked = socket!;
    socket = null;
    await expect(h.restartIce(send, 'send')).resolves.toBe(false);
    expect(asked.restarts).toEqual([]);
  });
});

describe('watchdog', () => {
  it.each([
    { send: 'checking', recv: 'disconnected', restarts: ['s1', 'r1'], line: 'send=checking recv=disconnected streak=1' },
    { send: null, recv: 'failed', restarts: ['r1'], line: 'send=none recv=failed streak=1' },
    { send: 'connected', recv: null, restarts: [], line: null },
  ])('send $send, recv $recv: restarts $restarts', async ({ send, recv, restarts, line }) => {
    const s = send === null ? null : new FakeTransport('s1', send);
    const r = recv === null ? null : new FakeTransport('r1', recv);
    health(s, r).start();
    await vi.advanceTimersByTimeAsync(WATCHDOG_MS);
    expect(socket!.restarts).toEqual(restarts);
    const watchdogLines = logged().filter((l) => l.startsWith('[VoiceEngine] watchdog:'));
    expect(watchdogLines).toEqual(line ? [`[VoiceEngine] watchdog: ${line} — restart ICE`] : []);
  });
});

describe('optimistic timer', () => {
  type Step = [TransportLabel, string];
  it.each([
    { name: 'no state arrives', initial: 'new', steps: [] as Step[], want: ['connected'] },
    { name: 'send failed', initial: 'new', steps: [['send', 'failed']] as Step[], want: ['failed'] },
    { name: 'recv disconnected', initial: 'new', steps: [['recv', 'disconnected']] as Step[], want: ['failed'] },
    { name: 'send failed, its ICE restart still checking', initial: 'new', steps: [['send', 'failed'], ['send', 'checking']] as Step[], want: ['failed'] },
    { name: 'recv failed, send still new', initial: 'new', steps: [['recv', 'failed'], ['send', 'new']] as Step[], want: ['failed'] },
    { name: 'send failed, then connected again', initial: 'new', steps: [['send', 'failed'], ['send', 'connected']] as Step[], want: ['failed', 'connected'] },
    { name: 'a transport failed without an event', initial: 'failed', steps: [] as Step[], want: [] },
  ])('$name: $want', async ({ initial, steps, want }) => {
    socket!.answer = 'hold';
    const transports = { send: new FakeTransport('s1', initial), recv: new FakeTransport('r1') };
    health(transports.send, transports.recv).start();
    for (const [label, state] of steps) transports[label].setState(state);
    await vi.advanceTimersByTimeAsync(OPTIMISTIC_MS);
    expect(states).toEqual(want);
  });
});

describe('stop', () => {
  it('silences state events, both timers and a restart answer that arrives afterwards', async () => {
    socket!.answer = 'hold';
    const send = new FakeTransport('s1', 'checking');
    const h = health(send, null);
    h.start();
    send.setState('failed');
    expect(states).toEqual(['failed']);
    h.stop();
    send.setState('connected');
    socket!.held[0]({ iceParameters: { late: true } });
    await vi.advanceTimersByTimeAsync(Math.max(OPTIMISTIC_MS, WATCHDOG_MS) * 4);
    expect(states).toEqual(['failed']);
    expect(send.iceRestarts).toEqual([]);
    expect(socket!.restarts).toEqual(['s1']);
    expect(h.streak).toBe(0);
  });
});
