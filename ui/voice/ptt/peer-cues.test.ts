import { describe, expect, it } from 'vitest';
import { PeerCueSpacing, type PeerCue } from './peer-cues';

type Step = [atMs: number, cue: PeerCue, userId: string | undefined];

function played(steps: Step[]): boolean[] {
  let now = 0;
  const spacing = new PeerCueSpacing(() => now);
  return steps.map(([at, cue, user]) => {
    now = 50_000 + at;
    return spacing.allow(cue, user);
  });
}

describe('spacing of the cues played for other users', () => {
  it.each<[string, Step[], boolean[]]>([
    // The own cues' rules: a beep more than 800 ms after the last, a QSL at least 600 ms after.
    ['beeps of one user 800 ms apart play once', [[0, 'beep', 'u1'], [800, 'beep', 'u1']], [true, false]],
    ['beeps of one user 801 ms apart play twice', [[0, 'beep', 'u1'], [801, 'beep', 'u1']], [true, true]],
    ['QSLs of one user 599 ms apart play once', [[0, 'qsl', 'u1'], [599, 'qsl', 'u1']], [true, false]],
    ['QSLs of one user 600 ms apart play twice', [[0, 'qsl', 'u1'], [600, 'qsl', 'u1']], [true, true]],
    ['join tones of one user 800 ms apart play once', [[0, 'join', 'u1'], [800, 'join', 'u1']], [true, false]],
    ['leave tones of one user 801 ms apart play twice', [[0, 'leave', 'u1'], [801, 'leave', 'u1']], [true, true]],
    ['two users beeping together are both heard', [[0, 'beep', 'u1'], [0, 'beep', 'u2']], [true, true]],
    ['a join and a leave of one user are different cues', [[0, 'join', 'u1'], [10, 'leave', 'u1']], [true, true]],
    ['a beep does not hold back that user\'s QSL', [[0, 'beep', 'u1'], [10, 'qsl', 'u1']], [true, true]],
    ['cues that name nobody share one spacing', [[0, 'join', undefined], [100, 'join', undefined], [900, 'join', undefined]], [true, false, true]],
  ])('%s', (_name, steps, want) => {
    expect(played(steps)).toEqual(want);
  });

  it('a flood of 50 join/leave cycles from one user in 657 ms plays one tone of each while another user is still heard', () => {
    let now = 0;
    const spacing = new PeerCueSpacing(() => now);
    let heard = 0;
    for (let i = 0; i < 50; i++) {
      now = 10_000 + Math.floor((i * 657) / 50);
      if (spacing.allow('join', 'flooder')) heard++;
      if (spacing.allow('leave', 'flooder')) heard++;
    }
    expect(heard).toBe(2);
    expect(spacing.allow('join', 'friend')).toBe(true);
  });

  it('keeps spacing right after forgetting cues of many users', () => {
    let now = 0;
    const spacing = new PeerCueSpacing(() => now);
    for (let i = 0; i < 300; i++) spacing.allow('beep', `u${i}`);
    now = 2_000;
    // The next cue prunes the stale ones; a user heard just now is still spaced.
    expect(spacing.allow('beep', 'fresh')).toBe(true);
    expect(spacing.allow('beep', 'fresh')).toBe(false);
    expect(spacing.allow('beep', 'u0')).toBe(true);
  });
});
