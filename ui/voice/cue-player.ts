// Short synthesised sine cues for room connect and disconnect.
let ctx: AudioContext | null = null;

function beep(freq: number, start: number, duration: number): void {
  if (!ctx) return;
  const osc = ctx.createOscillator();
  const gain = ctx.createGain();
  osc.type = 'sine';
  osc.frequency.value = freq;
  gain.gain.setValueAtTime(0.2, ctx.currentTime + start);
  gain.gain.exponentialRampToValueAtTime(0.001, ctx.currentTime + start + duration);
  osc.connect(gain).connect(ctx.destination);
  osc.start(ctx.currentTime + start);
  osc.stop(ctx.currentTime + start + duration);
}

function audio(): boolean {
  try {
    ctx ??= new AudioContext();
    void ctx.resume().catch(() => {});
    return true;
  } catch {
    return false;
  }
}

export function playConnectTone(): void {
  if (audio()) beep(440, 0, 0.22);
}

export function playDisconnectTone(): void {
  if (!audio()) return;
  beep(261.63, 0, 0.14);
  beep(261.63, 0.2, 0.14);
}
