// Worker side of the frame capture: microphone frames in, gated mono frames out, the gate's
// messages back to the page. All the gating is in FrameGate; this only moves frames.
import { GATE } from '../../worklets/vad-gate-processor';
import { FrameGate } from './frame-gate';

/** What the page sends: the two streams once, then settings and the gate's commands. */
export type FrameWorkerRequest =
  | { type: 'start'; readable: ReadableStream<AudioData>; writable: WritableStream<AudioData> }
  | { type: 'set-gain'; value: number }
  | { type: 'set-threshold'; value: number }
  | { type: 'set-enabled'; value: boolean }
  | { type: 'force-state'; value: 'open' | 'closed' | 'auto' };

/** What comes back: the gate's own messages, and how the frames go. */
export type FrameWorkerReply =
  | { type: 'speaking'; value: boolean }
  | { type: 'pulse' }
  | { type: 'started'; sampleRate: number }
  | { type: 'unsupported-rate'; sampleRate: number }
  | { type: 'ended' }
  | { type: 'failed'; message: string };

interface WorkerScope {
  postMessage(message: FrameWorkerReply): void;
  onmessage: ((event: MessageEvent<FrameWorkerRequest>) => void) | null;
}

const scope = self as unknown as WorkerScope;
const gate = new FrameGate((message) => scope.postMessage(message as FrameWorkerReply));

let input = new Float32Array(480);
let output = new Float32Array(480);

async function pump(readable: ReadableStream<AudioData>, writable: WritableStream<AudioData>): Promise<void> {
  const reader = readable.getReader();
  const writer = writable.getWriter();
  let started = false;
  let otherRate = false;
  try {
    for (;;) {
      const { value: frame, done } = await reader.read();
      if (done) break;
      let gated: AudioData | null = null;
      try {
        // The gate's constants are in 48 kHz samples. Frames at another rate are dropped, not
        // passed on: passing them ungated would ignore a mute.
        if (frame.sampleRate !== GATE.sampleRate) {
          if (!otherRate) scope.postMessage({ type: 'unsupported-rate', sampleRate: frame.sampleRate });
          otherRate = true;
          continue;
        }
        if (!started) scope.postMessage({ type: 'started', sampleRate: frame.sampleRate });
        started = true;
        const n = frame.numberOfFrames;
        if (input.length < n) {
          input = new Float32Array(n);
          output = new Float32Array(n);
        }
        frame.copyTo(input.subarray(0, n), { planeIndex: 0, format: 'f32-planar' });
        gate.process(input.subarray(0, n), output.subarray(0, n));
        gated = new AudioData({
          format: 'f32-planar',
          sampleRate: frame.sampleRate,
          numberOfFrames: n,
          numberOfChannels: 1,
          timestamp: frame.timestamp,
          data: output.subarray(0, n),
        });
      } finally {
        frame.close();
      }
      if (!gated) continue;
      try {
        await writer.write(gated);
      } catch (err) {
        gated.close();
        throw err;
      }
    }
    scope.postMessage({ type: 'ended' });
  } catch (err) {
    scope.postMessage({ type: 'failed', message: String((err as Error)?.message ?? err) });
  } finally {
    void reader.cancel().catch(() => {});
    void writer.close().catch(() => {});
  }
}

scope.onmessage = (event) => {
  const msg = event.data;
  if (msg.type === 'start') void pump(msg.readable, msg.writable);
  else if (msg.type === 'set-gain') gate.setGain(msg.value);
  else gate.command(msg);
};
