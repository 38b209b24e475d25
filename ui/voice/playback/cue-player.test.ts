import { describe, expect, it } from 'vitest';
import { playTone } from './cue-player';

function fakeContext(currentTime: number) {
  const events: [string, ...number[]][] = [];
  const param = {
    value: 0,
    setValueAtTime: (v: number, t: number) => events.push(['set', v, t]),
    linearRampToValueAtTime: (v: number, t: number) => events.push(['linear', v, t]),
    exponentialRampToValueAtTime: (v: number, t: number) => events.push(['exp', v, t]),
  };
  const osc = {
    type: '',
    frequency: { value: 0 },
    connect: (n: unknown) => n,
    start: (t: number) => events.push(['start', t]),
    stop: (t: number) => events.push(['stop', t]),
  };
  const ctx = { currentTime, destination: {}, createOscillator: () => osc, createGain: () => ({ gain: param, connect: (n: unknown) => n }) };
  return { ctx: ctx as unknown as AudioContext, events, osc };
}

describe('cue tones', () => {
  it('starts no earlier than 20 ms ahead, rises to 0.45 in 8 ms, falls to 0.0001 and stops 10 ms later', () => {
    const { ctx, events, osc } = fakeContext(5);
    const start = playTone(ctx, 440, 5, 0.22);
    expect(start).toBeCloseTo(5.02, 9);
    expect(osc.frequency.value).toBe(440);
    expect(osc.type).toBe('sine');
    const e = events.map(([k, ...v]) => [k, ...v.map((x) => Number(x.toFixed(6)))]);
    expect(e).toEqual([['set', 0, 5.02], ['linear', 0.45, 5.028], ['exp', 0.0001, 5.24], ['start', 5.02], ['stop', 5.25]]);
  });

  it('a later requested start is kept', () => {
    const { ctx } = fakeContext(1);
    expect(playTone(ctx, 261.63, 1.22, 0.14)).toBe(1.22);
  });
});
