import { describe, expect, it } from 'vitest';
import { applyLoudnessReport, newLevelState } from './loudness-level';

/** Feeds a steady loudness at 100 ms intervals; returns the state and every gain change. */
function steady(lufs: number, reports: number) {
  const state = newLevelState(0);
  const changes: number[] = [];
  for (let i = 1; i <= reports; i++) {
    const g = applyLoudnessReport(state, lufs, i * 0.1);
    if (g !== null) changes.push(g);
  }
  return { state, changes };
}

describe('loudness levelling', () => {
  it('raises a steady -40 LUFS voice by at most 0.2 dB a report and stops just above +20 dB', () => {
    const { state, changes } = steady(-40, 300);
    expect(state.targetGainDb).toBeCloseTo(22, 9);
    expect(changes[0]).toBeCloseTo(0.2, 9); // first move at the tenth report
    for (let i = 1; i < changes.length; i++) expect(changes[i] - changes[i - 1]).toBeLessThanOrEqual(0.2 + 1e-9);
    expect(state.currentGainDb).toBeGreaterThan(20);
    expect(state.currentGainDb).toBeLessThanOrEqual(20.2 + 1e-9);
  });

  it('lowers a steady -6 LUFS voice until just below -10 dB', () => {
    const { state } = steady(-6, 300);
    expect(state.targetGainDb).toBe(-12);
    expect(state.currentGainDb).toBeLessThan(-10);
    expect(state.currentGainDb).toBeGreaterThanOrEqual(-10.2 - 1e-9);
  });

  it('acts from the tenth report louder than the silence gate, and not within the dead band', () => {
    const state = newLevelState(0);
    const results = Array.from({ length: 9 }, (_, i) => applyLoudnessReport(state, -40, (i + 1) * 0.1));
    expect(results.every((r) => r === null)).toBe(true);
    expect(applyLoudnessReport(state, -100, 1.0)).toBeNull(); // silence does not count
    expect(applyLoudnessReport(state, -40, 1.1)).toBeCloseTo(0.2, 9);
    expect(steady(-19.5, 50).changes).toEqual([]);
  });

  it('after a silence the step covers only the time since the last report', () => {
    const state = newLevelState(0);
    for (let i = 1; i <= 20; i++) applyLoudnessReport(state, -40, i * 0.1);
    const before = state.currentGainDb;
    for (let i = 21; i <= 120; i++) applyLoudnessReport(state, -100, i * 0.1); // ten seconds of silence
    const after = applyLoudnessReport(state, -40, 12.1);
    expect(after! - before).toBeCloseTo(0.2, 9);
  });

  it('clamps the target to -12..+24 dB', () => {
    expect(steady(-49, 20).state.targetGainDb).toBe(24);
    expect(steady(0, 20).state.targetGainDb).toBe(-12);
  });
});
