import { describe, expect, it } from 'vitest';
import { cardTint, gridWhisperLabel, isWhisperTarget } from './whisper-marks';

const none = { whisperTarget: null, whisperAllActive: false, whisperAllRoomIds: [] };
const single = { ...none, whisperTarget: 'r2' };
const set = { ...none, whisperAllActive: true, whisperAllRoomIds: ['r2', 'r3'] };

describe('the card button', () => {
  it.each([
    [false, '', '▶ Whisper'],
    [false, 'F', '▶ Whisper [F]'],
    [false, 'F / Mouse 5 (adelante)', '▶ Whisper [F / Mouse 5 (adelante)]'],
    [true, 'F', '▶ Whisper…'],
    [true, '', '▶ Whisper…'],
  ])('targeted %s with keys "%s" reads "%s"', (targeted, keys, label) => {
    expect(gridWhisperLabel(targeted, keys)).toBe(label);
  });
});

describe('targets and tints', () => {
  it.each([
    ['r2', single, true],
    ['r3', single, false],
    ['r3', set, true],
    ['r4', set, false],
    ['r2', { ...set, whisperAllActive: false }, false],
  ])('%s targeted: %s', (room, v, expected) => {
    expect(isWhisperTarget(room as string, v as typeof none)).toBe(expected);
  });

  it.each([
    // room, current, outgoing, incoming -> tint
    ['r2', 'r1', single, [], 'amber'],
    ['r3', 'r1', set, [], 'amber'],
    ['r4', 'r1', set, [], null],
    ['r1', 'r1', single, [], 'emerald'],
    ['r1', 'r1', none, ['r4'], 'amber'],
    ['r1', 'r1', set, ['r4'], 'emerald'],
    ['r1', 'r1', none, [], null],
    ['r4', 'r1', none, ['r4'], 'emerald'],
    ['r2', 'r1', single, ['r2'], 'emerald'],
    ['r2', null, none, [], null],
  ])('%s with current %s is %s', (room, current, v, incoming, tint) => {
    expect(cardTint(room as string, current as string | null, v as typeof none, incoming as string[])).toBe(tint);
  });
});
