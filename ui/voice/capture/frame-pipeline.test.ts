import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { browserFrameEnv, FrameCaptureUnavailable, FramePipeline, type FrameEnv, type GeneratedTrack, type WorkerLike } from './frame-pipeline';
import type { FrameWorkerReply, FrameWorkerRequest } from './frame-worker';

class FakeTrack {
  stopped = false;
  clones: FakeTrack[] = [];
  constructor(public id: string, private rate?: number) {}
  getSettings() {
    return this.rate === undefined ? {} : { sampleRate: this.rate };
  }
  clone() {
    const c = new FakeTrack(`${this.id}-clone`, this.rate);
    this.clones.push(c);
    return c;
  }
  stop() {
    this.stopped = true;
  }
}

class FakeWorker implements WorkerLike {
  posted: [FrameWorkerRequest, Transferable[] | undefined][] = [];
  terminated = false;
  onmessage: ((event: MessageEvent<FrameWorkerReply>) => void) | null = null;
  onerror: ((event: ErrorEvent) => void) | null = null;
  postMessage(message: FrameWorkerRequest, transfer?: Transferable[]) {
    this.posted.push([message, transfer]);
  }
  terminate() {
    this.terminated = true;
  }
  reply(data: FrameWorkerReply) {
    this.onmessage?.({ data } as MessageEvent<FrameWorkerReply>);
  }
}

let worker: FakeWorker;
let generator: GeneratedTrack & { stopped: boolean };
let processorTrack: unknown;
let readable: object;
let env: FrameEnv;
let raw: FakeTrack;
const stream = (track: FakeTrack | null) => ({ getAudioTracks: () => (track ? [track] : []) }) as unknown as MediaStream;
const commands = () => worker.posted.slice(1).map(([m]) => m);

beforeEach(() => {
  worker = new FakeWorker();
  readable = { kind: 'readable' };
  generator = Object.assign(new FakeTrack('generated'), { writable: { kind: 'writable' } }) as unknown as typeof generator;
  env = {
    createWorker: () => worker,
    createProcessor: (track) => ((processorTrack = track), { readable: readable as ReadableStream<AudioData> }),
    createGenerator: () => generator,
  };
  raw = new FakeTrack('mic', 48000);
});

afterEach(() => vi.useRealTimers());

async function started(gain = 0.5, enabled = true, threshold = -35) {
  const creating = FramePipeline.create(stream(raw), gain, enabled, threshold, env);
  worker.reply({ type: 'started', sampleRate: 48000 });
  return creating;
}

describe('FramePipeline', () => {
  it('hands both streams to the worker, sends the settings, and offers the generated track once frames flow', async () => {
    let resolved = false;
    const creating = FramePipeline.create(stream(raw), 0.5, true, -35, env).then((p) => ((resolved = true), p));
    await Promise.resolve();
    expect(resolved).toBe(false);
    const [start, transfer] = worker.posted[0];
    expect(start).toEqual({ type: 'start', readable, writable: generator.writable });
    expect(transfer).toEqual([readable, generator.writable]);
    expect(processorTrack).toBe(raw.clones[0]);
    expect(commands()).toEqual([
      { type: 'set-gain', value: 0.5 },
      { type: 'set-threshold', value: -35 },
      { type: 'set-enabled', value: true },
    ]);
    worker.reply({ type: 'started', sampleRate: 48000 });
    const pipeline = await creating;
    expect(pipeline.track).toBe(generator);
  });

  it('passes commands on and speaking reports back', async () => {
    const pipeline = await started();
    const heard: boolean[] = [];
    pipeline.setSpeakingCallback((s) => heard.push(s));
    pipeline.setGain(0.8);
    pipeline.setGateEnabled(false);
    pipeline.setGateThreshold(-50);
    pipeline.setForceState('open');
    expect(commands().slice(3)).toEqual([
      { type: 'set-gain', value: 0.8 },
      { type: 'set-enabled', value: false },
      { type: 'set-threshold', value: -50 },
      { type: 'force-state', value: 'open' },
    ]);
    worker.reply({ type: 'speaking', value: true });
    worker.reply({ type: 'pulse' });
    worker.reply({ type: 'speaking', value: false });
    pipeline.setSpeakingCallback(null);
    worker.reply({ type: 'speaking', value: true });
    expect(heard).toEqual([true, false]);
  });

  it('destroy ends the worker and both of its tracks but not the microphone, and may be repeated', async () => {
    const pipeline = await started();
    const heard: boolean[] = [];
    pipeline.setSpeakingCallback((s) => heard.push(s));
    generator.stop = () => {
      throw new Error('gone');
    };
    expect(() => pipeline.destroy()).not.toThrow();
    expect(() => pipeline.destroy()).not.toThrow();
    expect(worker.terminated).toBe(true);
    expect(raw.clones[0].stopped).toBe(true);
    expect(raw.stopped).toBe(false);
    pipeline.setForceState('auto');
    worker.reply({ type: 'speaking', value: true });
    expect(commands()).toHaveLength(3);
    expect(heard).toEqual([]);
  });

  it.each<[string, (w: FakeWorker) => void, RegExp]>([
    ['frames at another rate', (w) => w.reply({ type: 'unsupported-rate', sampleRate: 44100 }), /44100 Hz/],
    ['the worker fails', (w) => w.reply({ type: 'failed', message: 'copyTo' }), /copyTo/],
    ['the frames end', (w) => w.reply({ type: 'ended' }), /ended/],
    ['the worker script errs', (w) => w.onerror?.({ message: 'boom' } as ErrorEvent), /boom/],
    ['no frame comes', () => vi.advanceTimersByTime(3000), /no microphone frame within 3000 ms/],
  ])('does not start when %s, and releases what it made', async (_what, happen, message) => {
    vi.useFakeTimers();
    const creating = FramePipeline.create(stream(raw), 1, true, -40, env);
    const outcome = creating.then(() => null, (err: Error) => err);
    happen(worker);
    expect((await outcome)?.message).toMatch(message);
    expect(worker.terminated).toBe(true);
    expect(generator.stopped).toBe(true);
    expect(raw.clones[0].stopped).toBe(true);
    expect(raw.stopped).toBe(false);
  });

  it.each<[string, (w: FakeWorker) => void, RegExp]>([
    ['the worker fails', (w) => w.reply({ type: 'failed', message: 'write' }), /write/],
    ['the frames end', (w) => w.reply({ type: 'ended' }), /ended/],
    ['the worker script errs', (w) => w.onerror?.({ message: 'boom' } as ErrorEvent), /boom/],
  ])('after a good start, %s: the failure is reported, once destroyed no more', async (_what, happen, message) => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const pipeline = await started();
    const failures: Error[] = [];
    pipeline.setFailureCallback((err) => failures.push(err));
    happen(worker);
    expect(failures.map((e) => e.message)).toEqual([expect.stringMatching(message)]);
    pipeline.destroy();
    worker.reply({ type: 'ended' });
    expect(failures).toHaveLength(1);
  });

  it.each([
    ['a microphone at 44.1 kHz', stream(new FakeTrack('mic', 44100)), /44100 Hz/],
    ['no microphone track', stream(null), /no microphone track/],
  ])('refuses %s before making anything', async (_what, s, message) => {
    const made = vi.fn();
    await expect(FramePipeline.create(s, 1, true, -40, { createWorker: made, createProcessor: made, createGenerator: made })).rejects.toThrow(message);
    expect(made).not.toHaveBeenCalled();
  });

  it('a page without the track processor and generator is unsupported', () => {
    expect('MediaStreamTrackProcessor' in window).toBe(false);
    expect(() => browserFrameEnv()).toThrow(FrameCaptureUnavailable);
  });
});
