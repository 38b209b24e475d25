import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FrameGate } from './frame-gate';
import type { FrameWorkerReply, FrameWorkerRequest } from './frame-worker';

/** A microphone frame: channel 0 holds `samples`, channel 1 something else; its own format is s16. */
class MicFrame {
  closed = false;
  copies: unknown[] = [];
  numberOfFrames: number;
  constructor(private samples: Float32Array, public sampleRate: number, public timestamp: number) {
    this.numberOfFrames = samples.length;
  }
  format = 's16';
  numberOfChannels = 2;
  copyTo(dest: Float32Array, options: { planeIndex: number; format?: string }) {
    this.copies.push(options);
    dest.set(options.planeIndex === 0 && options.format === 'f32-planar' ? this.samples : this.samples.map(() => 9));
  }
  close() {
    this.closed = true;
  }
}

class OutFrame {
  data: Float32Array;
  constructor(public init: { format: string; sampleRate: number; numberOfFrames: number; numberOfChannels: number; timestamp: number; data: Float32Array }) {
    this.data = Float32Array.from(init.data);
  }
  close() {}
}

let posted: FrameWorkerReply[];
let written: OutFrame[];
let writerClosed: boolean;
let send: (msg: FrameWorkerRequest) => void;

beforeEach(async () => {
  posted = [];
  written = [];
  writerClosed = false;
  vi.stubGlobal('AudioData', OutFrame);
  vi.spyOn(window, 'postMessage').mockImplementation((m: unknown) => void posted.push(m as FrameWorkerReply));
  vi.resetModules();
  await import('./frame-worker');
  send = (data) => (window.onmessage as unknown as (e: { data: FrameWorkerRequest }) => void)({ data });
});

afterEach(() => {
  window.onmessage = null;
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

async function pump(frames: MicFrame[]) {
  const readable = new ReadableStream({
    start(c) {
      for (const f of frames) c.enqueue(f);
      c.close();
    },
  });
  const writable = new WritableStream({
    write: (f: OutFrame) => void written.push(f),
    close: () => void (writerClosed = true),
  });
  send({ type: 'start', readable: readable as unknown as ReadableStream<AudioData>, writable: writable as unknown as WritableStream<AudioData> });
  await vi.waitFor(() => expect(posted.some((m) => m.type === 'ended')).toBe(true));
}

const loud = (n: number, from: number) => Float32Array.from({ length: n }, (_, i) => 0.3 * Math.sin((from + i) / 7));

describe('the frame worker', () => {
  it('gates channel 0 of each frame through the frame gate into mono frames with the same timestamps', async () => {
    const commands: FrameWorkerRequest[] = [
      { type: 'set-gain', value: 0.5 },
      { type: 'set-enabled', value: true },
      { type: 'force-state', value: 'auto' },
    ];
    const input = Array.from({ length: 30 }, (_, k) => new MicFrame(loud(480, k * 480), 48000, 1_000_000 + k * 10_000));
    for (const c of commands) send(c);
    await pump(input);

    const reference: unknown[] = [];
    const gate = new FrameGate((m) => reference.push(m));
    gate.setGain(0.5);
    gate.command(commands[1]);
    gate.command(commands[2]);
    for (const [k, frame] of input.entries()) {
      const want = new Float32Array(480);
      gate.process(loud(480, k * 480), want);
      expect(written[k].data).toEqual(want);
      expect(written[k].init).toMatchObject({ format: 'f32-planar', sampleRate: 48000, numberOfFrames: 480, numberOfChannels: 1, timestamp: frame.timestamp });
      expect(frame.copies).toEqual([{ planeIndex: 0, format: 'f32-planar' }]);
      expect(frame.closed).toBe(true);
    }
    expect(written).toHaveLength(30);
    expect(reference).toContainEqual({ type: 'speaking', value: true });
    expect(posted).toEqual([{ type: 'started', sampleRate: 48000 }, ...reference, { type: 'ended' }]);
    expect(writerClosed).toBe(true);
  });

  it.each([
    ['from the start', [44100, 44100], []],
    ['after 48 kHz ones', [48000, 44100, 44100], [{ type: 'started', sampleRate: 48000 }]],
  ])('drops frames at another rate %s, says so once, and still closes them', async (_when, rates, before) => {
    const input = rates.map((rate, k) => new MicFrame(loud(441, 441 * k), rate, k * 10_000));
    send({ type: 'force-state', value: 'open' });
    await pump(input);
    expect(posted).toEqual([...before, { type: 'unsupported-rate', sampleRate: 44100 }, { type: 'ended' }]);
    expect(written.map((f) => f.init.timestamp)).toEqual(rates.flatMap((r, k) => (r === 48000 ? [k * 10_000] : [])));
    expect(input.every((f) => f.closed)).toBe(true);
  });
});
