// Short synthesised cues (join and leave tones) on the cue player's own context, which uses the
// system's default output so cues never depend on the voice output device.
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

export const cuePlayer = { playConnectTone, playDisconnectTone };
