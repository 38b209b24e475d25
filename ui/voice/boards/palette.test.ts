import { expect, it } from 'vitest';
import { crewColour, roomColour } from './palette';

const rooms = Array.from({ length: 10 }, (_, i) => ({ id: `r${i}` }));

it.each([
  ['r0', '#f59e0b'], // amber
  ['r1', '#0ea5e9'], // sky
  ['r7', '#6366f1'], // indigo
  ['r8', '#f59e0b'], // the ninth room starts over
  ['r9', '#0ea5e9'],
  ['gone', '#f59e0b'], // a room not in the list counts as index 0
])('room %s is drawn %s', (id, colour) => {
  expect(roomColour(rooms, id)).toBe(colour);
});

it.each([
  ['eva', '#f43f5e'], // hash 100816, index 0
  ['a', '#f59e0b'], // 97, index 1
  ['ivo', '#10b981'], // 104674, index 2
  ['comandante_de_flota_1', '#06b6d4'], // wraps to -495341291: the absolute value counts, index 3
  ['ana', '#8b5cf6'], // 96724, index 4
  ['bob', '#ec4899'], // 97717, index 5
  ['yo', '#0ea5e9'], // 3862, index 6
  ['Zeta_99', '#84cc16'], // 1272608199, index 7
])('crew member %s is drawn %s', (name, colour) => {
  expect(crewColour(name)).toBe(colour);
});
