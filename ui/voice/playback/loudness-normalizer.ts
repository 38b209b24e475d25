// Levels each received voice towards a common loudness from the meter worklet's reports.
import { applyLoudnessReport, newLevelState, type LevelState } from './loudness-level';

export const LOUDNESS_WORKLET_URL = '/loudness-worklet.js';
const SMOOTHING_SECONDS = 0.03;

interface Levelled {
  meter: AudioWorkletNode;
  loudnessGain: GainNode;
  state: LevelState;
}

export class LoudnessNormalizer {
  private readonly voices = new Map<string, Levelled>();

  constructor(private readonly context: AudioContext) {}

  /** Inserts a loudness gain between source and gain, with a meter on the source. */
  install(consumerId: string, source: AudioNode, gain: AudioNode): GainNode {
    this.stop(consumerId);
    const meter = new AudioWorkletNode(this.context, 'loudness-processor', { numberOfInputs: 1, numberOfOutputs: 0 });
    const loudnessGain = this.context.createGain();
    loudnessGain.gain.value = 1;
    const levelled: Levelled = { meter, loudnessGain, state: newLevelState(this.context.currentTime) };
    meter.port.onmessage = (event: MessageEvent) => {
      const msg = event.data as { type?: unknown; value?: unknown } | null;
      if (msg?.type !== 'lufs' || typeof msg.value !== 'number') return;
      const now = this.context.currentTime;
      const db = applyLoudnessReport(levelled.state, msg.value, now);
      if (db !== null) loudnessGain.gain.setTargetAtTime(10 ** (db / 20), now, SMOOTHING_SECONDS);
    };
    source.connect(loudnessGain);
    source.connect(meter);
    loudnessGain.connect(gain);
    this.voices.set(consumerId, levelled);
    return loudnessGain;
  }

  /** Current levelling of a voice in dB, for diagnostics and tests. */
  gainDb(consumerId: string): number | null {
    return this.voices.get(consumerId)?.state.currentGainDb ?? null;
  }

  stop(consumerId: string): void {
    const v = this.voices.get(consumerId);
    if (!v) return;
    this.voices.delete(consumerId);
    v.meter.port.onmessage = null;
    for (const node of [v.meter, v.loudnessGain]) {
      try {
        node.disconnect();
      } catch {
        /* already disconnected */
      }
    }
  }
}
