import { expect, it } from 'vitest';
import { boardScale, cardPosition, defaultCardPosition } from './squadron-geometry';

it.each([
  [0, { x: 20, y: 20 }],
  [1, { x: 440, y: 20 }],
  [2, { x: 20, y: 240 }],
  [5, { x: 440, y: 460 }],
])('card %i starts at %j', (i, pos) => {
  expect(defaultCardPosition(i)).toEqual(pos);
});

it.each([
  ['a saved place', { c1: { r1: { x: 300, y: 90 } } }, { x: 300, y: 90 }],
  ['a place off the board is brought back', { c1: { r1: { x: -50, y: -10 } } }, { x: 0, y: 0 }],
  ['a place of another channel', { c2: { r1: { x: 300, y: 90 } } }, { x: 440, y: 20 }],
  ['a place with text', { c1: { r1: { x: '300', y: 90 } } }, { x: 440, y: 20 }],
  ['junk', null, { x: 440, y: 20 }],
])('%s', (_label, saved, pos) => {
  expect(cardPosition(saved, 'c1', 'r1', 1)).toEqual(pos);
});

it.each([
  [840, 480, 1],
  [420, 480, 0.5],
  [1680, 480, 1],
  [0, 0, 1],
])('a %i by %i window scales the board by %f', (w, h, s) => {
  expect(boardScale(w, h)).toBe(s);
});
