// The settings page's input meter: its own microphone on the chosen device, apart from any call,
// read every frame for the level bar and the gate light.
import { useEffect, useState } from 'react';
import { useSettingsStore } from '../../core/stores/settingsStore';
import { micErrorText } from '../capture/capture';
import { METER_FLOOR_DB, nextGateLight, rmsDbfs, type GateLight } from '../gate-preview';

/** Meter level 0..100 from byte frequency bins. */
export function meterLevel(bins: ArrayLike<number>): number {
  if (bins.length === 0) return 0;
  let sum = 0;
  for (let i = 0; i < bins.length; i++) sum += bins[i];
  return Math.min(100, Math.round((sum / bins.length) * 2.5));
}

export interface LevelMeter {
  /** 0..100 */
  level: number;
  error: string | null;
  /** The live level in dBFS and whether the gate would be open at the current threshold. */
  gate: { db: number; open: boolean };
}

export function useLevelMeter(deviceId: string | null): LevelMeter {
  const [level, setLevel] = useState(0);
  const [gate, setGate] = useState({ db: METER_FLOOR_DB, open: false });
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    let stopped = false;
    let frame = 0;
    let stream: MediaStream | null = null;
    let ctx: AudioContext | null = null;
    setError(null);
    (async () => {
      try {
        stream = await navigator.mediaDevices.getUserMedia({ audio: deviceId ? { deviceId: { exact: deviceId } } : true });
        if (stopped) return stream.getTracks().forEach((t) => t.stop());
        ctx = new AudioContext();
        const analyser = ctx.createAnalyser();
        analyser.fftSize = 256;
        ctx.createMediaStreamSource(stream).connect(analyser);
        const bins = new Uint8Array(analyser.frequencyBinCount);
        const samples = new Float32Array(analyser.fftSize);
        let light: GateLight = { open: false, heldUntil: 0 };
        const tick = () => {
          analyser.getByteFrequencyData(bins);
          setLevel(meterLevel(bins));
          analyser.getFloatTimeDomainData(samples);
          const db = rmsDbfs(samples);
          light = nextGateLight(light, db, useSettingsStore.getState().noiseGateThreshold, performance.now());
          setGate({ db, open: light.open });
          frame = requestAnimationFrame(tick);
        };
        tick();
      } catch (err) {
        if (!stopped) setError(micErrorText(err));
      }
    })();
    return () => {
      stopped = true;
      cancelAnimationFrame(frame);
      stream?.getTracks().forEach((t) => t.stop());
      void ctx?.close().catch(() => {});
      setLevel(0);
      setGate({ db: METER_FLOOR_DB, open: false });
    };
  }, [deviceId]);
  return { level, error, gate };
}
