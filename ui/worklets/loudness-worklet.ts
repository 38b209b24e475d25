// Momentary loudness meter (ITU-R BS.1770 K-weighting, 400 ms window, a report every 100 ms)
// for one received voice. The interface levels voices from these reports.
import { ProcessorBase, registerIfWorklet } from './worklet-base';

// K-weighting for 48 kHz: a high shelf, then a high pass. [b0, b1, b2, a1, a2]
export const K_WEIGHTING_48K = {
  shelf: [1.535124906843193, -2.6916961894063864, 1.1983928216673423, -1.6906592203412054, 0.7324203500218354],
  highPass: [1.0, -2.0, 1.0, -1.9900475183327766, 0.9900635663918265],
} as const;

export const SILENCE_LUFS = -100;

// Chromium never calls process() again once it returned false, and a connection made right after
// the node can reach the audio thread a quantum or two after its first call: only this many
// quanta in a row without input mean the voice has gone.
export const INPUTLESS_QUANTA_BEFORE_RELEASE = 32;

// Meters of this audio context still processing; a "live-meters" message to any meter answers it.
let liveMeters = 0;

type Biquad = readonly [number, number, number, number, number];

/** K-weighting for another rate, designed from the same analogue prototypes (as libebur128 does). */
export function kWeighting(rate: number): { shelf: Biquad; highPass: Biquad } {
  if (rate === 48000) return K_WEIGHTING_48K;
  let f0 = 1681.974450955533;
  const G = 3.999843853973347;
  let Q = 0.7071752369554196;
  let K = Math.tan((Math.PI * f0) / rate);
  const Vh = 10 ** (G / 20);
  const Vb = Vh ** 0.4996667741545416;
  let a0 = 1 + K / Q + K * K;
  const shelf: Biquad = [
    (Vh + (Vb * K) / Q + K * K) / a0,
    (2 * (K * K - Vh)) / a0,
    (Vh - (Vb * K) / Q + K * K) / a0,
    (2 * (K * K - 1)) / a0,
    (1 - K / Q + K * K) / a0,
  ];
  f0 = 38.13547087602444;
  Q = 0.5003270373238773;
  K = Math.tan((Math.PI * f0) / rate);
  a0 = 1 + K / Q + K * K;
  const highPass: Biquad = [1, -2, 1, (2 * (K * K - 1)) / a0, (1 - K / Q + K * K) / a0];
  return { shelf, highPass };
}

export class LoudnessProcessor extends ProcessorBase {
  private readonly window: Float64Array;
  private readonly reportInterval: number;
  private readonly shelf: Biquad;
  private readonly highPass: Biquad;
  private windowIndex = 0;
  private sum = 0;
  private filled = false;
  private samplesSinceReport = 0;
  // Transposed direct form II state of the two stages.
  private s1z1 = 0;
  private s1z2 = 0;
  private s2z1 = 0;
  private s2z2 = 0;
  private inputlessQuanta = 0;
  private live = true;

  // In a worklet the node's options arrive here and the rate is the scope's `sampleRate`;
  // tests pass the rate.
  constructor(rateOrOptions?: number | object) {
    super();
    const rate =
      typeof rateOrOptions === 'number' ? rateOrOptions : ((globalThis as { sampleRate?: number }).sampleRate ?? 48000);
    this.window = new Float64Array(Math.round(rate * 0.4));
    this.reportInterval = Math.round(rate * 0.1);
    // The playback context runs at the device's rate; the filters follow it.
    ({ shelf: this.shelf, highPass: this.highPass } = kWeighting(rate));
    liveMeters += 1;
    this.port.onmessage = (event) => {
      if ((event.data as { type?: unknown } | null)?.type === 'live-meters') this.port.postMessage({ type: 'live-meters', value: liveMeters });
    };
  }

  /** Whether to keep processing without input; false lets the disconnected node be released. */
  private withoutInput(): boolean {
    if (this.live && ++this.inputlessQuanta >= INPUTLESS_QUANTA_BEFORE_RELEASE) {
      this.live = false;
      liveMeters -= 1;
    }
    return this.live;
  }

  process(inputs: Float32Array[][]): boolean {
    const channels = inputs[0];
    const first = channels?.[0];
    if (!first) return this.withoutInput();
    this.inputlessQuanta = 0;
    if (!this.live) {
      // An engine that calls a released processor again once input returns gets a live meter back.
      this.live = true;
      liveMeters += 1;
    }
    const second = channels.length > 1 ? channels[1] : undefined;
    const [b0, b1, b2, a1, a2] = this.shelf;
    const [c0, c1, c2, d1, d2] = this.highPass;
    const w = this.window;
    for (let i = 0; i < first.length; i++) {
      const x = second ? (first[i] + second[i]) * 0.5 : first[i];
      const y1 = b0 * x + this.s1z1;
      this.s1z1 = b1 * x - a1 * y1 + this.s1z2;
      this.s1z2 = b2 * x - a2 * y1;
      const y2 = c0 * y1 + this.s2z1;
      this.s2z1 = c1 * y1 - d1 * y2 + this.s2z2;
      this.s2z2 = c2 * y1 - d2 * y2;
      const square = y2 * y2;
      this.sum += square - w[this.windowIndex];
      w[this.windowIndex] = square;
      if (++this.windowIndex === w.length) {
        this.windowIndex = 0;
        this.filled = true;
      }
    }
    this.samplesSinceReport += first.length;
    if (this.filled && this.samplesSinceReport >= this.reportInterval) {
      this.samplesSinceReport = 0;
      const meanSquare = this.sum / w.length;
      const lufs = meanSquare > 1e-10 ? -0.691 + 10 * Math.log10(meanSquare) : SILENCE_LUFS;
      this.port.postMessage({ type: 'lufs', value: lufs });
    }
    return true;
  }
}

registerIfWorklet('loudness-processor', LoudnessProcessor);
