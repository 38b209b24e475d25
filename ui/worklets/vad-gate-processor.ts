// Voice-activity gate: detects speech on the live signal, applies a ramped gain to a 30 ms
// delayed copy (so word onsets survive the opening), and reports decisions and a heartbeat.
// Runs on the audio thread, where it keeps working while the window is in the background.
import { ProcessorBase, registerIfWorklet } from './worklet-base';

export const GATE = {
  sampleRate: 48000,
  tickSamples: 480,
  holdSamples: 12000,
  pulseSamples: 48000,
  delaySamples: 1440,
  attack: 0.007,
  release: 0.0008,
  hysteresisDb: 8,
} as const;

export type ForceState = 'open' | 'closed' | 'auto';

export class VadGateProcessor extends ProcessorBase {
  threshold = -40;
  enabled = false;
  forceState: ForceState = 'closed';
  private readonly delay = new Float32Array(GATE.delaySamples);
  private ringIndex = 0;
  private samplesSinceTick = 0;
  private samplesSincePulse = 0;
  private sumSquares = 0;
  private count = 0;
  holdRemaining = 0;
  private aboveStreak = 0;
  speaking = false;
  gain = 0;
  targetGain = 0;

  constructor() {
    super();
    this.port.onmessage = (event) => this.onMessage(event.data);
  }

  private onMessage(data: unknown): void {
    if (!data || typeof data !== 'object') return;
    const { type, value } = data as { type?: unknown; value?: unknown };
    if (type === 'set-threshold' && typeof value === 'number' && Number.isFinite(value)) {
      this.threshold = value;
    } else if (type === 'set-enabled' && typeof value === 'boolean') {
      this.enabled = value;
      this.updateTarget();
    } else if (type === 'force-state' && (value === 'open' || value === 'closed' || value === 'auto')) {
      this.forceState = value;
      this.updateTarget();
    }
  }

  private updateTarget(): void {
    if (this.forceState === 'open') this.targetGain = 1;
    else if (this.forceState === 'closed') this.targetGain = 0;
    else this.targetGain = !this.enabled || this.speaking ? 1 : 0;
  }

  process(inputs: Float32Array[][], outputs: Float32Array[][]): boolean {
    const input = inputs[0]?.[0];
    const output = outputs[0]?.[0];
    if (!input || !output) return true;

    const n = Math.min(input.length, output.length);
    const delay = this.delay;
    for (let i = 0; i < n; i++) {
      const s = input[i];
      this.sumSquares += s * s;
      this.count++;
      const delayed = delay[this.ringIndex];
      delay[this.ringIndex] = s;
      this.ringIndex = this.ringIndex + 1 === GATE.delaySamples ? 0 : this.ringIndex + 1;
      const coefficient = this.targetGain > this.gain ? GATE.attack : GATE.release;
      this.gain += (this.targetGain - this.gain) * coefficient;
      output[i] = delayed * this.gain;
    }
    this.samplesSinceTick += n;
    this.samplesSincePulse += n;

    if (this.samplesSinceTick >= GATE.tickSamples) this.tick();
    if (this.samplesSincePulse >= GATE.pulseSamples) {
      this.samplesSincePulse = 0;
      this.port.postMessage({ type: 'pulse' });
    }
    return true;
  }

  private tick(): void {
    const rms = Math.sqrt(this.sumSquares / Math.max(1, this.count));
    const level = 20 * Math.log10(rms + 1e-9);
    this.sumSquares = 0;
    this.count = 0;
    this.samplesSinceTick = 0;

    let decision: boolean;
    if (this.speaking || this.holdRemaining > 0) {
      if (level >= this.threshold - GATE.hysteresisDb) {
        decision = true;
        this.holdRemaining = GATE.holdSamples;
      } else if (this.holdRemaining > 0) {
        this.holdRemaining -= GATE.tickSamples;
        decision = true;
      } else {
        decision = false;
      }
      this.aboveStreak = 0;
    } else if (level >= this.threshold) {
      this.aboveStreak++;
      decision = this.aboveStreak >= 2;
      if (decision) this.holdRemaining = GATE.holdSamples;
    } else {
      this.aboveStreak = 0;
      decision = false;
    }

    if (decision !== this.speaking) {
      this.speaking = decision;
      this.updateTarget();
      this.port.postMessage({ type: 'speaking', value: decision });
    }
  }
}

registerIfWorklet('vad-gate-processor', VadGateProcessor);
