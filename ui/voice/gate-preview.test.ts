import { describe, expect, it } from 'vitest';
import { dbToPercent, nextGateLight, rmsDbfs, type GateLight } from './gate-preview';

describe('gate preview', () => {
  it.each([
    ['silence', [0, 0, 0, 0], -60],
    ['full-scale square', [1, -1, 1, -1], 0],
    ['half scale', [0.5, -0.5], -6.02],
    ['nothing', [], -60],
  ])('level of %s', (_label, samples, db) => expect(rmsDbfs(samples)).toBeCloseTo(db, 1));

  it.each([
    [-60, 0, 0],
    [-30, 0, 50],
    [0, 0, 100],
    [-80, 0, 0],
    // On the threshold slider's scale, louder than its top fills the bar.
    [-35, -10, 50],
    [-40, -10, 40],
    [-5, -10, 100],
  ])('%d dBFS on a bar up to %d dBFS stands at %d %%', (db, top, percent) => expect(dbToPercent(db, top)).toBeCloseTo(percent));

  const closed: GateLight = { open: false, heldUntil: 0 };
  it.each<[string, GateLight, number, number, boolean]>([
    ['opens at the threshold', closed, -40, 0, true],
    ['stays closed just below it', closed, -41, 0, false],
    ['stays open a few dB below once open', { open: true, heldUntil: 0 }, -47, 1000, true],
    ['holds open in a pause', { open: true, heldUntil: 1250 }, -70, 1100, true],
    ['closes after the hold', { open: true, heldUntil: 1250 }, -70, 1300, false],
  ])('%s', (_label, prev, level, now, open) => expect(nextGateLight(prev, level, -40, now).open).toBe(open));
});
