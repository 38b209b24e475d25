// The settings page's preview of the noise gate: the input level in dBFS and whether the gate
// would be open, by the gate's own rule (opens at the threshold, stays open a few dB below it and
// for its hold time after).
import { GATE } from '../worklets/vad-gate-processor';

export const METER_FLOOR_DB = -60;
const HOLD_MS = (GATE.holdSamples / GATE.sampleRate) * 1000;

/** RMS level of a block of samples in dBFS, never below the meter's floor. */
export function rmsDbfs(samples: ArrayLike<number>): number {
  if (samples.length === 0) return METER_FLOOR_DB;
  let sum = 0;
  for (let i = 0; i < samples.length; i++) sum += samples[i] * samples[i];
  const db = 20 * Math.log10(Math.sqrt(sum / samples.length) + 1e-9);
  return Math.max(METER_FLOOR_DB, Math.min(0, db));
}

/** The threshold slider's range; the settings page's meter shares its scale, so the marker sits at the thumb. */
export const THRESHOLD_RANGE = { min: METER_FLOOR_DB, max: -10 } as const;

/** Where a level stands on a bar from the floor (0 %) to `top` (100 %, full scale unless given). */
export const dbToPercent = (db: number, top = 0) => Math.max(0, Math.min(100, ((db - METER_FLOOR_DB) / (top - METER_FLOOR_DB)) * 100));

export interface GateLight {
  open: boolean;
  /** Time until which the gate stays open without sound, in ms. */
  heldUntil: number;
}

export function nextGateLight(prev: GateLight, levelDb: number, threshold: number, now: number): GateLight {
  const floor = prev.open ? threshold - GATE.hysteresisDb : threshold;
  if (levelDb >= floor) return { open: true, heldUntil: now + HOLD_MS };
  if (prev.open && now < prev.heldUntil) return prev;
  return { open: false, heldUntil: 0 };
}
