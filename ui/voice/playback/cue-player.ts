// The voice subsystem's short sounds (join and leave tones, push-to-talk and whisper cues) on the
// cue player's own context, which uses the system's default output so cues never depend on the
// voice output device.
import { loadBinary } from '../../core/sameOrigin';

let ctx: AudioContext | null = null;

export function cueContext(): AudioContext | null {
  try {
    ctx ??= new AudioContext();
  } catch {
    return null;
  }
  if (ctx.state === 'suspended') void ctx.resume().catch(() => {});
  return ctx;
}

/** One sine tone; `at` is the requested start in context time. Returns the effective start. */
export function playTone(context: AudioContext, freq: number, at: number, duration: number): number {
  // A start in the past or right now clicks or gets cut; keep 20 ms of margin.
  const start = Math.max(at, context.currentTime + 0.02);
  const osc = context.createOscillator();
  const gain = context.createGain();
  osc.type = 'sine';
  osc.frequency.value = freq;
  gain.gain.setValueAtTime(0, start);
  gain.gain.linearRampToValueAtTime(0.45, start + 0.008);
  gain.gain.exponentialRampToValueAtTime(0.0001, start + duration);
  osc.connect(gain).connect(context.destination);
  osc.start(start);
  osc.stop(start + duration + 0.01);
  return start;
}

export const JOIN_TONE = { freq: 440, duration: 0.22 };
export const LEAVE_TONE = { freq: 261.63, duration: 0.14, gap: 0.2 };

export function playConnectTone(): void {
  const c = cueContext();
  if (c) playTone(c, JOIN_TONE.freq, c.currentTime, JOIN_TONE.duration);
}

export function playDisconnectTone(): void {
  const c = cueContext();
  if (!c) return;
  const first = playTone(c, LEAVE_TONE.freq, c.currentTime, LEAVE_TONE.duration);
  playTone(c, LEAVE_TONE.freq, first + LEAVE_TONE.gap, LEAVE_TONE.duration);
}


// The four recorded cues, served with the interface.
export const SOUNDS = {
  ptt: '/sounds/ptt.wav',
  piribi: '/sounds/piribi.wav',
  qsl: '/sounds/qsl.wav',
  ding: '/sounds/ding.mp3',
} as const;

const decoded = new Map<string, Promise<AudioBuffer | null>>();

/** Loaded and decoded once; a failed load is forgotten so that a later play tries again. */
function decodedSound(c: AudioContext, path: string): Promise<AudioBuffer | null> {
  let p = decoded.get(path);
  if (!p) {
    p = loadBinary(path)
      .then((data) => c.decodeAudioData(data))
      .catch(() => {
        decoded.delete(path);
        return null;
      });
    decoded.set(path, p);
  }
  return p;
}

/** Starts a decoded sound at a volume (clamped to 0..1); at full volume it skips the gain node. */
export function startSound(c: AudioContext, buffer: AudioBuffer, volume: number): void {
  const v = Math.min(1, Math.max(0, Number.isFinite(volume) ? volume : 0));
  const source = c.createBufferSource();
  source.buffer = buffer;
  if (v >= 0.999) source.connect(c.destination);
  else {
    const gain = c.createGain();
    gain.gain.value = v;
    source.connect(gain).connect(c.destination);
  }
  source.start();
}

/** Plays one of the cue sounds; one that cannot be loaded or decoded plays nothing. */
export async function playSound(path: string, volume: number): Promise<void> {
  const c = cueContext();
  if (!c) return;
  const buffer = await decodedSound(c, path);
  if (buffer) startSound(c, buffer, volume);
}

export function preloadSounds(): void {
  const c = cueContext();
  if (c) for (const path of Object.values(SOUNDS)) void decodedSound(c, path);
}

/** Forgets decoded sounds (tests). */
export function clearSoundCache(): void {
  decoded.clear();
}

export const cuePlayer = { playConnectTone, playDisconnectTone, playSound, preloadSounds };
