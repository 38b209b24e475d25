// The levelling rule applied to one voice's loudness reports: a slow, bounded move of its gain
// towards a common target. Pure, so the Web Audio wiring stays thin.

export const LEVELLING = {
  targetLufs: -18,
  silenceLufs: -50,
  minGainDb: -12,
  maxGainDb: 24,
  slewDbPerSecond: 2,
  deadBandDb: 2,
  ringSize: 30,
  minReports: 10,
} as const;

export interface LevelState {
  ring: number[]; // energies of the last reports above the silence gate
  ringIndex: number;
  currentGainDb: number;
  targetGainDb: number;
  lastTickTime: number; // seconds, audio context time
}

export function newLevelState(now: number): LevelState {
  return { ring: [], ringIndex: 0, currentGainDb: 0, targetGainDb: 0, lastTickTime: now };
}

/** Applies one "lufs" report; returns the new gain in dB when it moved, else null. */
export function applyLoudnessReport(state: LevelState, lufs: number, now: number): number | null {
  if (lufs <= LEVELLING.silenceLufs) {
    state.lastTickTime = now;
    return null;
  }
  const energy = 10 ** (lufs / 10);
  if (state.ring.length < LEVELLING.ringSize) state.ring.push(energy);
  else state.ring[state.ringIndex] = energy;
  state.ringIndex = (state.ringIndex + 1) % LEVELLING.ringSize;
  if (state.ring.length < LEVELLING.minReports) {
    state.lastTickTime = now;
    return null;
  }
  const mean = state.ring.reduce((a, b) => a + b, 0) / state.ring.length;
  const shortTerm = 10 * Math.log10(mean);
  state.targetGainDb = Math.min(LEVELLING.maxGainDb, Math.max(LEVELLING.minGainDb, LEVELLING.targetLufs - shortTerm));
  const dt = Math.max(0, now - state.lastTickTime);
  state.lastTickTime = now;
  let delta = state.targetGainDb - state.currentGainDb;
  if (Math.abs(delta) < LEVELLING.deadBandDb) return null;
  const limit = LEVELLING.slewDbPerSecond * dt;
  delta = Math.max(-limit, Math.min(limit, delta));
  state.currentGainDb += delta;
  return state.currentGainDb;
}
