import { expect, it } from 'vitest';
import { clamp01, movedBeyondThreshold } from './drag';

it.each([
  [0, 0, false],
  [2, 0, false],
  [-2, 2, false],
  [1.9, -2, false],
  [2.5, 0, true],
  [0, -3, true],
  [3, 3, true],
])('a release %f, %f from the press moves the card: %s', (dx, dy, moved) => {
  expect(movedBeyondThreshold(dx, dy)).toBe(moved);
});

it.each([
  [-0.2, 0],
  [0.4, 0.4],
  [1.3, 1],
  [Number.NaN, 0],
])('clamp01(%f) is %f', (v, expected) => {
  expect(clamp01(v)).toBe(expected);
});
