// The microphone side of a joined room: opens the device, runs it through the capture graph and hands
// the resulting track to the engine, and keeps that alive while devices drop out and contexts suspend.
import { create } from 'zustand';
import { useSettingsStore, type CaptureEngine } from '../../core/stores/settingsStore';
import { FramePipeline } from './frame-pipeline';
import { MicPipeline, gateForceState } from './mic-pipeline';
import { onGateSpeaking } from '../speaking';
import { useVoiceStore, type VoiceState } from '../voiceStore';

export const CAPTURE_WATCHDOG_MS = 5000;
export const MIC_ERROR_FALLBACK = 'No se pudo acceder al micrófono';
/** What the user reads when the microphone cannot be opened: the browser's reason, or the fallback. */
export const micErrorText = (err: unknown): string => (err as Error)?.message || MIC_ERROR_FALLBACK;

export function captureConstraints(audioInputId: string | null): MediaStreamConstraints {
  const audio: MediaTrackConstraints = { echoCancellation: true, noiseSuppression: true, autoGainControl: true };
  if (audioInputId) audio.deviceId = { exact: audioInputId };
  return { audio, video: false };
}

/** What the voice panel shows about the capture. */
export interface CaptureStatus {
  micError: string | null;
  /** The gate could not be built; the raw microphone is sent. */
  ungated: boolean;
}
export const useCaptureStatus = create<CaptureStatus>()(() => ({ micError: null, ungated: false }));

export interface PipelineLike {
  track: MediaStreamTrack | null;
  setSpeakingCallback(cb: ((speaking: boolean) => void) | null): void;
  setGain(v: number): void;
  setGateEnabled(v: boolean): void;
  setGateThreshold(v: number): void;
  setForceState(s: ReturnType<typeof gateForceState>): void;
  ensureRunning(): void;
  /** Told when the graph stops carrying sound after a good start (the frame path's worker failing). */
  setFailureCallback?(cb: ((err: Error) => void) | null): void;
  destroy(): void;
}

export interface CaptureDeps {
  getUserMedia(c: MediaStreamConstraints): Promise<MediaStream>;
  createPipeline(stream: MediaStream, gain: number, gateEnabled: boolean, threshold: number): Promise<PipelineLike>;
  replaceOrProduce(track: MediaStreamTrack | null): unknown;
}

const log = (...a: unknown[]) => console.log(...a);
const warn = (...a: unknown[]) => console.warn(...a);

type CreatePipeline = CaptureDeps['createPipeline'];

/**
 * The capture graph of the chosen engine. The frame path needs the track processor and generator
 * and a 48 kHz microphone; where it cannot start, the audio worklet takes over.
 */
export async function createCapturePipeline(
  engine: CaptureEngine,
  args: Parameters<CreatePipeline>,
  engines: Record<CaptureEngine, CreatePipeline> = {
    frames: (...a) => FramePipeline.create(...a),
    worklet: (...a) => MicPipeline.create(...a),
  },
): Promise<PipelineLike> {
  if (engine === 'frames') {
    try {
      const pipeline = await engines.frames(...args);
      log('[FramePipeline] capture in 10 ms frames on a worker');
      return pipeline;
    } catch (err) {
      warn('[FramePipeline] unavailable, falling back to the audio worklet:', err);
    }
  }
  const pipeline = await engines.worklet(...args);
  log('[MicPipeline] capture through the audio worklet');
  return pipeline;
}

export const defaultCaptureDeps = (replaceOrProduce: CaptureDeps['replaceOrProduce']): CaptureDeps => ({
  getUserMedia: (c) => navigator.mediaDevices.getUserMedia(c),
  createPipeline: (...args) => createCapturePipeline(useSettingsStore.getState().captureEngine, args),
  replaceOrProduce,
});

// One stretch of capture for one room and device. The set-up flag belongs to the period: a set-up
// still waiting for an old room's microphone must not hold back the new room's.
interface Period {
  cancelled: boolean;
  settingUp: boolean;
  timer: ReturnType<typeof setInterval> | null;
}

export class Capture {
  rawTrack: MediaStreamTrack | null = null;
  pipeline: PipelineLike | null = null;
  /** The gate's last speaking report; it reports changes only. */
  private gateSpeaking = false;
  private period: Period | null = null;
  private unsubs: (() => void)[] = [];

  constructor(private readonly deps: CaptureDeps) {}

  /** Follows the room, the input device, the live settings and the transmit flags. */
  start(): void {
    if (this.unsubs.length) return;
    this.unsubs.push(
      useVoiceStore.subscribe((s, prev) => {
        if (s.currentRoomId !== prev.currentRoomId) this.restartPeriod();
        if (s.isMuted !== prev.isMuted || s.pttHeld !== prev.pttHeld || s.hardMuted !== prev.hardMuted || s.deafened !== prev.deafened)
          this.applyForceState();
      }),
      useSettingsStore.subscribe((s, prev) => {
        const rebuild = s.audioInputId !== prev.audioInputId || s.captureEngine !== prev.captureEngine;
        if (rebuild && useVoiceStore.getState().currentRoomId) this.restartPeriod();
        const p = this.pipeline;
        if (!p) return;
        if (s.inputGain !== prev.inputGain) p.setGain(s.inputGain);
        if (s.noiseGateEnabled !== prev.noiseGateEnabled) p.setGateEnabled(s.noiseGateEnabled);
        if (s.noiseGateThreshold !== prev.noiseGateThreshold) p.setGateThreshold(s.noiseGateThreshold);
      }),
    );
    this.restartPeriod();
  }

  stop(): void {
    for (const u of this.unsubs.splice(0)) u();
    this.endPeriod();
  }

  private restartPeriod(): void {
    this.endPeriod();
    if (!useVoiceStore.getState().currentRoomId) return;
    const period: Period = { cancelled: false, settingUp: false, timer: null };
    this.period = period;
    void this.setupMicPipeline('initial setup');
    period.timer = setInterval(() => {
      if (period.cancelled) return;
      this.pipeline?.ensureRunning();
      if (this.rawTrack?.readyState === 'ended') {
        warn('[VoiceSession] watchdog detectó track ended — recreando');
        void this.setupMicPipeline('watchdog ended');
      }
    }, CAPTURE_WATCHDOG_MS);
  }

  private endPeriod(): void {
    const period = this.period;
    if (!period) return;
    this.period = null;
    period.cancelled = true;
    if (period.timer) clearInterval(period.timer);
    useVoiceStore.getState().setLocalSpeaking(false);
    this.pipeline?.destroy();
    this.pipeline = null;
    this.rawTrack?.stop();
    this.rawTrack = null;
    useCaptureStatus.setState({ ungated: false });
  }

  async setupMicPipeline(reason: string): Promise<void> {
    const period = this.period;
    if (!period || period.cancelled || period.settingUp) return;
    period.settingUp = true;
    log('[VoiceSession] setupMicPipeline — reason:', reason);
    try {
      const settings = useSettingsStore.getState();
      let stream: MediaStream;
      try {
        stream = await this.deps.getUserMedia(captureConstraints(settings.audioInputId));
      } catch (err) {
        const message = micErrorText(err);
        warn('[VoiceSession] micrófono no disponible:', message);
        if (!period.cancelled) useCaptureStatus.setState({ micError: message });
        return;
      }
      if (period.cancelled) {
        stream.getTracks().forEach((t) => t.stop());
        return;
      }
      const track = stream.getAudioTracks()[0];
      if (!track) return;
      useCaptureStatus.setState({ micError: null });
      this.rawTrack?.stop();
      track.enabled = true;
      this.rawTrack = track;
      track.addEventListener('mute', () => log('[VoiceSession] raw track entró en MUTED (probable USB suspend / screen lock)'));
      track.addEventListener('unmute', () => log('[VoiceSession] raw track UNMUTED, audio fluyendo de nuevo'));
      track.addEventListener('ended', () => {
        warn('[VoiceSession] raw track ENDED — intentando recrear pipeline');
        if (!period.cancelled && this.rawTrack === track) void this.setupMicPipeline('track ended');
      });

      const now = useSettingsStore.getState();
      let pipeline: PipelineLike | null = null;
      try {
        pipeline = await this.deps.createPipeline(stream, now.inputGain, now.noiseGateEnabled, now.noiseGateThreshold);
      } catch (err) {
        warn('[MicPipeline] init failed, using raw track:', err);
      }
      if (period.cancelled) {
        pipeline?.destroy();
        track.stop();
        return;
      }
      this.pipeline?.destroy();
      this.pipeline = pipeline;
      this.gateSpeaking = false;
      useCaptureStatus.setState({ ungated: !pipeline });
      void this.deps.replaceOrProduce(pipeline?.track ?? track);
      this.applyForceState();
      pipeline?.setSpeakingCallback((speaking) => {
        this.gateSpeaking = speaking;
        onGateSpeaking(speaking);
      });
      pipeline?.setFailureCallback?.((err) => {
        warn('[VoiceSession] capture graph failed — recreando:', err.message);
        if (!period.cancelled && this.pipeline === pipeline) void this.setupMicPipeline('pipeline failed');
      });
    } finally {
      period.settingUp = false;
    }
  }

  private applyForceState(): void {
    const state = gateForceState(useVoiceStore.getState() as VoiceState);
    if (this.pipeline) {
      this.pipeline.setForceState(state);
      // The gate keeps detecting while forced closed and reports only changes: after an unmute the
      // user may already be talking, so the local rule is applied again to the last report.
      onGateSpeaking(this.gateSpeaking);
    }
    // Without the gate nothing else would keep push-to-talk (or mute) silent: switch the raw track.
    else if (this.rawTrack && this.period) this.rawTrack.enabled = state !== 'closed';
  }
}
