// The voice gate over audio frames of any length, deciding on exactly the samples the audio worklet
// would. In the worklet the gate gets 128-sample render quanta and checks for a tick at the end of
// each; here it only ever gets whole quanta counted from the stream's start, and commands wait for
// the quantum under way to finish, as they wait between render quanta there. A frame that ends
// inside a quantum takes the output of that part from a copy of the gate, so nothing waits for the
// rest of the quantum: the only delay is the gate's own 30 ms.
import { VadGateProcessor } from '../../worklets/vad-gate-processor';
import { DetachedPort } from '../../worklets/worklet-base';

export const QUANTUM = 128;

export const clamp01 = (v: number) => (Number.isFinite(v) ? Math.min(1, Math.max(0, v)) : 1);

/** A message of the gate with the stream position (samples taken in) at which it was sent. */
export type GateReport = (message: unknown, position: number) => void;

function detachedPort(gate: VadGateProcessor): DetachedPort {
  if (!(gate.port instanceof DetachedPort)) throw new Error('the gate runs inside an audio worklet here');
  return gate.port;
}

/** Makes `to` the same gate as `from`: buffers copied into its own, everything else but the port taken over. */
function copyGate(from: VadGateProcessor, to: VadGateProcessor): void {
  const source = from as unknown as Record<string, unknown>;
  const target = to as unknown as Record<string, unknown>;
  for (const key of Object.keys(source)) {
    if (key === 'port') continue;
    const value = source[key];
    if (ArrayBuffer.isView(value)) (target[key] as Float32Array).set(value as Float32Array);
    else target[key] = value;
  }
}

export class FrameGate {
  private readonly gate = new VadGateProcessor();
  private readonly port = detachedPort(this.gate);
  private readonly preview = new VadGateProcessor();
  private readonly previewPort = detachedPort(this.preview);
  private readonly quantum = new Float32Array(QUANTUM);
  private readonly quantumOut = new Float32Array(QUANTUM);
  private filled = 0;
  private readonly held: unknown[] = [];
  private gain = 1;
  /** Samples the gate has taken, in whole quanta. */
  position = 0;

  constructor(private readonly report: GateReport) {}

  setGain(value: number): void {
    this.gain = clamp01(value);
  }

  /** A gate command (set-threshold, set-enabled, force-state); applied at the next quantum boundary. */
  command(message: unknown): void {
    if (this.filled === 0) this.port.deliver(message);
    else this.held.push(message);
  }

  /** Gates `input` (one channel) into `output`, sample for sample. */
  process(input: Float32Array, output: Float32Array): void {
    const n = input.length;
    if (output.length < n) throw new RangeError('output shorter than input');
    const gain = this.gain;
    for (let i = 0; i < n; ) {
      const start = this.filled;
      const take = Math.min(QUANTUM - start, n - i);
      for (let j = 0; j < take; j++) this.quantum[start + j] = input[i + j] * gain;
      this.filled += take;
      if (this.filled === QUANTUM) {
        this.gate.process([[this.quantum]], [[this.quantumOut]]);
        output.set(this.quantumOut.subarray(start), i);
        this.filled = 0;
        this.position += QUANTUM;
        for (const message of this.port.sent.splice(0)) this.report(message, this.position);
        for (const message of this.held.splice(0)) this.port.deliver(message);
      } else {
        // The real gate takes these samples once the quantum is whole; until then a copy says what
        // it will put out for them (nothing in a quantum depends on the samples after it).
        copyGate(this.gate, this.preview);
        const part = this.filled;
        this.preview.process([[this.quantum.subarray(0, part)]], [[this.quantumOut.subarray(0, part)]]);
        this.previewPort.sent.length = 0;
        output.set(this.quantumOut.subarray(start, part), i);
      }
      i += take;
    }
  }
}
