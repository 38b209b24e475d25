// The capture graph without an audio context: the microphone's 10 ms frames go to a worker that runs
// the same gate over them (frame-gate.ts), and a generated track carries what comes out.
import { GATE, type ForceState } from '../../worklets/vad-gate-processor';
import type { FrameWorkerReply, FrameWorkerRequest } from './frame-worker';
import FrameWorker from './frame-worker?worker&inline';

/** How long the first frame may take before the path counts as not working. */
export const FRAME_START_TIMEOUT_MS = 3000;

export interface WorkerLike {
  postMessage(message: FrameWorkerRequest, transfer?: Transferable[]): void;
  onmessage: ((event: MessageEvent<FrameWorkerReply>) => void) | null;
  onerror: ((event: ErrorEvent) => void) | null;
  terminate(): void;
}

export type GeneratedTrack = MediaStreamTrack & { writable: WritableStream<AudioData> };

/** What the path needs of the page; tests give fakes. */
export interface FrameEnv {
  createWorker(): WorkerLike;
  createProcessor(track: MediaStreamTrack): { readable: ReadableStream<AudioData> };
  createGenerator(): GeneratedTrack;
}

export class FrameCaptureUnavailable extends Error {
  override name = 'FrameCaptureUnavailable';
}

interface BreakoutBox {
  MediaStreamTrackProcessor?: new (init: { track: MediaStreamTrack }) => { readable: ReadableStream<AudioData> };
  MediaStreamTrackGenerator?: new (init: { kind: 'audio' }) => GeneratedTrack;
}

export function browserFrameEnv(): FrameEnv {
  const page = globalThis as unknown as BreakoutBox;
  const Processor = page.MediaStreamTrackProcessor;
  const Generator = page.MediaStreamTrackGenerator;
  if (typeof Processor !== 'function' || typeof Generator !== 'function' || typeof Worker !== 'function')
    throw new FrameCaptureUnavailable('MediaStreamTrackProcessor/MediaStreamTrackGenerator are not available here');
  return {
    createWorker: () => new FrameWorker() as WorkerLike,
    createProcessor: (track) => new Processor({ track }),
    createGenerator: () => new Generator({ kind: 'audio' }),
  };
}

const quietly = (f: () => void) => {
  try {
    f();
  } catch {
    /* already gone */
  }
};

export class FramePipeline {
  private speakingCallback: ((speaking: boolean) => void) | null = null;
  private failureCallback: ((err: Error) => void) | null = null;
  private starting: { resolve: () => void; reject: (err: Error) => void } | null = null;
  private destroyed = false;

  private constructor(
    private readonly worker: WorkerLike,
    private readonly generator: GeneratedTrack,
    private readonly input: MediaStreamTrack,
  ) {
    worker.onmessage = (event) => this.onReply(event.data);
    worker.onerror = (event) => this.fail(new Error(`frame worker: ${event.message || 'error'}`));
  }

  /** Resolves once the first 48 kHz frame went through; rejects where the path cannot work. */
  static async create(
    stream: MediaStream,
    gain = 1,
    gateEnabled = false,
    threshold = -40,
    env: FrameEnv = browserFrameEnv(),
    timeoutMs = FRAME_START_TIMEOUT_MS,
  ): Promise<FramePipeline> {
    const raw = stream.getAudioTracks()[0];
    if (!raw) throw new FrameCaptureUnavailable('no microphone track');
    const rate = raw.getSettings?.().sampleRate;
    if (rate !== undefined && rate !== GATE.sampleRate) throw new FrameCaptureUnavailable(`microphone at ${rate} Hz, the gate needs ${GATE.sampleRate}`);
    // The processor reads a clone: whatever ends its track must leave the microphone to a fallback.
    const input = raw.clone();
    let pipeline: FramePipeline | null = null;
    let generator: GeneratedTrack | null = null;
    try {
      generator = env.createGenerator();
      const { readable } = env.createProcessor(input);
      pipeline = new FramePipeline(env.createWorker(), generator, input);
      const started = pipeline.waitForStart(timeoutMs);
      const writable = generator.writable;
      pipeline.post({ type: 'start', readable, writable }, [readable as unknown as Transferable, writable as unknown as Transferable]);
      pipeline.setGain(gain);
      pipeline.setGateThreshold(threshold);
      pipeline.setGateEnabled(gateEnabled);
      await started;
      return pipeline;
    } catch (err) {
      if (pipeline) pipeline.destroy();
      else {
        quietly(() => generator?.stop());
        quietly(() => input.stop());
      }
      throw err;
    }
  }

  get track(): MediaStreamTrack | null {
    return this.generator;
  }

  setSpeakingCallback(callback: ((speaking: boolean) => void) | null): void {
    this.speakingCallback = callback;
  }

  setGain(value: number): void {
    this.post({ type: 'set-gain', value });
  }

  setGateEnabled(enabled: boolean): void {
    this.post({ type: 'set-enabled', value: enabled });
  }

  setGateThreshold(db: number): void {
    this.post({ type: 'set-threshold', value: db });
  }

  setForceState(state: ForceState): void {
    this.post({ type: 'force-state', value: state });
  }

  setFailureCallback(callback: ((err: Error) => void) | null): void {
    this.failureCallback = callback;
  }

  /** Nothing here suspends: no audio context, and a worker keeps reading in the background. */
  ensureRunning(): void {}

  destroy(): void {
    if (this.destroyed) return;
    this.destroyed = true;
    this.starting?.reject(new FrameCaptureUnavailable('destroyed while starting'));
    this.starting = null;
    this.failureCallback = null;
    this.worker.onmessage = null;
    this.worker.onerror = null;
    quietly(() => this.worker.terminate());
    quietly(() => this.generator.stop());
    quietly(() => this.input.stop());
  }

  private post(message: FrameWorkerRequest, transfer: Transferable[] = []): void {
    if (!this.destroyed) this.worker.postMessage(message, transfer);
  }

  private waitForStart(timeoutMs: number): Promise<void> {
    return new Promise<void>((resolve, reject) => {
      const timer = setTimeout(() => this.fail(new FrameCaptureUnavailable(`no microphone frame within ${timeoutMs} ms`)), timeoutMs);
      this.starting = {
        resolve: () => (clearTimeout(timer), resolve()),
        reject: (err) => (clearTimeout(timer), reject(err)),
      };
    });
  }

  private fail(err: Error): void {
    if (this.starting) {
      this.starting.reject(err);
      this.starting = null;
    } else if (!this.destroyed) {
      console.warn('[FramePipeline]', err.message);
      this.failureCallback?.(err);
    }
  }

  private onReply(msg: FrameWorkerReply | null): void {
    switch (msg?.type) {
      case 'speaking':
        this.speakingCallback?.(msg.value === true);
        break;
      case 'started':
        this.starting?.resolve();
        this.starting = null;
        break;
      case 'unsupported-rate':
        this.fail(new FrameCaptureUnavailable(`microphone frames at ${msg.sampleRate} Hz, the gate needs ${GATE.sampleRate}`));
        break;
      case 'failed':
        this.fail(new Error(`frame worker: ${msg.message}`));
        break;
      case 'ended':
        this.fail(new Error('microphone frames ended'));
        break;
      default:
        break; // the gate's heartbeat: nothing to keep running here
    }
  }
}
