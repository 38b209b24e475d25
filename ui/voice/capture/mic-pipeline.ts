// The capture graph: microphone → input gain → voice-activity gate → a track to produce.
// It has its own 48 kHz context so the gate's constants hold, and it keeps that context running
// while the system suspends audio in the background.
import type { ForceState } from '../../worklets/vad-gate-processor';
import { VOICE_LATENCY_HINT } from './latency-hint';

export const GATE_WORKLET_URL = '/vad-gate-processor.js';

const clamp01 = (v: number) => (Number.isFinite(v) ? Math.min(1, Math.max(0, v)) : 1);

export class MicPipeline {
  readonly stream: MediaStream;
  private speakingCallback: ((speaking: boolean) => void) | null = null;

  private constructor(
    private readonly context: AudioContext,
    private readonly source: MediaStreamAudioSourceNode,
    private readonly gain: GainNode,
    private readonly gate: AudioWorkletNode,
    destination: MediaStreamAudioDestinationNode,
  ) {
    this.stream = destination.stream;
    gate.port.onmessage = (event: MessageEvent) => {
      const msg = event.data as { type?: unknown; value?: unknown } | null;
      if (msg?.type === 'speaking') this.speakingCallback?.(msg.value === true);
      else if (msg?.type === 'pulse') this.ensureRunning();
    };
    context.onstatechange = () => this.ensureRunning();
  }

  static async create(stream: MediaStream, gain = 1, gateEnabled = false, threshold = -40): Promise<MicPipeline> {
    const context = new AudioContext({ sampleRate: 48000, latencyHint: VOICE_LATENCY_HINT });
    try {
      const source = context.createMediaStreamSource(stream);
      const gainNode = context.createGain();
      gainNode.gain.value = clamp01(gain);
      await context.audioWorklet.addModule(GATE_WORKLET_URL);
      const gate = new AudioWorkletNode(context, 'vad-gate-processor', {
        numberOfInputs: 1,
        numberOfOutputs: 1,
        outputChannelCount: [1],
      });
      const destination = context.createMediaStreamDestination();
      source.connect(gainNode).connect(gate).connect(destination);
      const pipeline = new MicPipeline(context, source, gainNode, gate, destination);
      pipeline.setGateThreshold(threshold);
      pipeline.setGateEnabled(gateEnabled);
      return pipeline;
    } catch (err) {
      void context.close().catch(() => {});
      throw err;
    }
  }

  get track(): MediaStreamTrack | null {
    return this.stream.getAudioTracks()[0] ?? null;
  }

  setSpeakingCallback(callback: ((speaking: boolean) => void) | null): void {
    this.speakingCallback = callback;
  }

  setGain(value: number): void {
    this.gain.gain.value = clamp01(value);
  }

  setGateEnabled(enabled: boolean): void {
    this.gate.port.postMessage({ type: 'set-enabled', value: enabled });
  }

  setGateThreshold(db: number): void {
    this.gate.port.postMessage({ type: 'set-threshold', value: db });
  }

  setForceState(state: ForceState): void {
    this.gate.port.postMessage({ type: 'force-state', value: state });
  }

  ensureRunning(): void {
    if (this.context.state === 'suspended') void this.context.resume().catch(() => {});
  }

  destroy(): void {
    this.context.onstatechange = null;
    this.gate.port.onmessage = null;
    try {
      this.gate.disconnect();
    } catch {
      /* already disconnected */
    }
    this.gain.disconnect();
    this.source.disconnect();
    void this.context.close().catch(() => {});
  }
}

/** The force state of the gate from the voice flags. */
export function gateForceState(v: { hardMuted: boolean; deafened: boolean; pttHeld: boolean; isMuted: boolean }): ForceState {
  if (v.hardMuted || v.deafened) return 'closed';
  if (v.pttHeld) return 'open';
  return v.isMuted ? 'auto' : 'closed';
}
