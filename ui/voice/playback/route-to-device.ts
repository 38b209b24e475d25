// Sound the settings page plays outside the room's mix (the test tone, hearing oneself), on the
// chosen output device by the mixer's own rule (outputRoute).
import { outputRoute } from './output-mixer';

type SinkContext = AudioContext & { setSinkId?: (id: string) => Promise<void> };
type SinkElement = HTMLAudioElement & { setSinkId?: (id: string) => Promise<void> };

/** Plays an element on `deviceId`; null, or a browser that cannot choose, plays on the default device. */
export async function playOnDevice(el: HTMLAudioElement, deviceId: string | null): Promise<void> {
  const sink = el as SinkElement;
  if (deviceId && typeof sink.setSinkId === 'function') await sink.setSinkId(deviceId).catch(() => {});
  await el.play().catch(() => {});
}

/**
 * Plays a context's output on a chosen device. Where the context cannot choose its device itself
 * (Chromium 102) and a device is chosen, its output goes through a stream into an audio element
 * that can; the element is returned for the caller to stop.
 */
export async function routeToDevice(ctx: AudioContext, source: AudioNode, deviceId: string | null): Promise<HTMLAudioElement | null> {
  const sinkCtx = ctx as SinkContext;
  const contextChooses = typeof sinkCtx.setSinkId === 'function';
  if (outputRoute(contextChooses, deviceId) === 'context') {
    source.connect(ctx.destination);
    if (deviceId && contextChooses) await sinkCtx.setSinkId!(deviceId).catch(() => {});
    return null;
  }
  const dest = ctx.createMediaStreamDestination();
  source.connect(dest);
  const el = new Audio();
  el.srcObject = dest.stream;
  await playOnDevice(el, deviceId);
  return el;
}

export function playTestTone(deviceId: string | null): Promise<void> {
  const ctx = new AudioContext();
  const osc = ctx.createOscillator();
  const gain = ctx.createGain();
  osc.frequency.value = 440;
  gain.gain.value = 0.3;
  osc.connect(gain);
  return routeToDevice(ctx, gain, deviceId).then(
    (el) =>
      new Promise<void>((resolve) => {
        osc.onended = () => {
          el?.pause();
          if (el) el.srcObject = null;
          void ctx.close().catch(() => {});
          resolve();
        };
        osc.start();
        osc.stop(ctx.currentTime + 0.6);
      }),
  );
}
