import { describe, expect, it } from 'vitest';
import { DetachedPort } from '../../worklets/worklet-base';
import { GATE, VadGateProcessor } from '../../worklets/vad-gate-processor';
import { FrameGate, QUANTUM } from './frame-gate';

type Command = { type: string; value: unknown };
type Report = [unknown, number];

const RATE = GATE.sampleRate;

function tone(samples: number, db: number, freq = 300): Float32Array {
  const amp = Math.SQRT2 * 10 ** (db / 20);
  return Float32Array.from({ length: samples }, (_, i) => amp * Math.sin((2 * Math.PI * freq * i) / RATE));
}

/** Speech-like bursts over low noise: opens, holds, closes, and a burst below the threshold. */
function signal(): Float32Array {
  const parts = [
    [0.1, -90],
    [0.3, -20],
    [0.4, -90],
    [0.15, -47], // under -40 but within the hysteresis of an open gate only
    [0.2, -90],
    [0.25, -30],
    [0.1, -50],
    [0.3, -25],
    [0.35, -90],
  ].map(([seconds, db]) => tone(Math.round(seconds * RATE), db));
  const out = new Float32Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  let seed = 7;
  for (const p of parts) {
    out.set(p, at);
    at += p.length;
  }
  for (let i = 0; i < out.length; i++) {
    seed = (seed * 1103515245 + 12345) >>> 0;
    out[i] += ((seed / 2 ** 32) * 2 - 1) * 1e-3;
  }
  return out;
}

// Commands at the sample positions where the interface sends them.
const schedule: [number, Command][] = [
  [0, { type: 'set-threshold', value: -40 }],
  [0, { type: 'set-enabled', value: true }],
  [0, { type: 'force-state', value: 'auto' }],
  [40000, { type: 'force-state', value: 'open' }],
  [47000, { type: 'force-state', value: 'closed' }],
  [52500, { type: 'force-state', value: 'auto' }],
  [61000, { type: 'set-threshold', value: -28 }],
  [70100, { type: 'set-enabled', value: false }],
  [73333, { type: 'set-enabled', value: true }],
];

/** The worklet: 128-sample quanta, commands between quanta, reports after the quantum that sent them. */
function worklet(input: Float32Array, commands: [number, Command][]) {
  const gate = new VadGateProcessor();
  const port = gate.port as DetachedPort;
  const out = new Float32Array(input.length);
  const reports: Report[] = [];
  let next = 0;
  for (let at = 0; at < input.length; at += QUANTUM) {
    while (next < commands.length && commands[next][0] <= at) port.deliver(commands[next++][1]);
    gate.process([[input.subarray(at, at + QUANTUM)]], [[out.subarray(at, at + QUANTUM)]]);
    for (const m of port.sent.splice(0)) reports.push([m, at + QUANTUM]);
  }
  return { out, reports };
}

/** The frame core over frames of the given sizes (cycled), commands between frames. */
function frames(input: Float32Array, sizes: number[], commands: [number, Command][], gain = 1) {
  const reports: Report[] = [];
  const core = new FrameGate((m, at) => reports.push([m, at]));
  core.setGain(gain);
  const out = new Float32Array(input.length);
  const applied: [number, Command][] = [];
  let next = 0;
  for (let at = 0, k = 0; at < input.length; k++) {
    while (next < commands.length && commands[next][0] <= at) {
      applied.push([at, commands[next][1]]);
      core.command(commands[next++][1]);
    }
    const end = Math.min(input.length, at + sizes[k % sizes.length]);
    const frameOut = new Float32Array(end - at);
    core.process(input.subarray(at, end), frameOut);
    out.set(frameOut, at);
    at = end;
  }
  return { out, reports, applied };
}

const firstDifference = (a: Float32Array, b: Float32Array) => a.findIndex((v, i) => !Object.is(v, b[i]));
const speaking = (reports: Report[]) => reports.filter(([m]) => (m as Command).type === 'speaking');

describe('the frame gate decides and sounds exactly as the worklet', () => {
  const input = signal();

  it.each([
    ['10 ms frames', [480], 1],
    ['44.1 kHz-sized frames', [441], 1],
    ['render quanta', [128], 1],
    ['1000', [1000], 1],
    ['odd sizes', [7, 129, 1, 333, 127, 1021], 1],
    ['single samples', [1], 1],
    ['100 ms frames at half gain', [4800], 0.5],
    ['480 with the gain clamped to 1', [480], 3],
  ])('%s', (_name, sizes, gain) => {
    const got = frames(input, sizes, schedule, gain);
    // A command the frame path takes mid-quantum reaches the gate at the next quantum, as between render quanta.
    const atQuanta = got.applied.map(([at, c]): [number, Command] => [Math.ceil(at / QUANTUM) * QUANTUM, c]);
    const scaled = input.map((s) => s * Math.min(1, gain));
    const want = worklet(scaled, atQuanta);

    expect(firstDifference(got.out, want.out)).toBe(-1);
    expect(got.reports).toEqual(want.reports);
    // The signal does exercise the gate: it opens and closes twice, and a heartbeat falls in.
    expect(speaking(want.reports).map(([m]) => (m as Command).value)).toEqual([true, false, true, false]);
    expect(want.reports.some(([m]) => (m as Command).type === 'pulse')).toBe(true);
    expect(want.out.some((v) => v !== 0)).toBe(true);
  });
});

describe('the frame gate adds nothing to the 30 ms lookahead', () => {
  it.each([
    [480, 1000],
    [441, 5000],
    [1000, 1440],
    [129, 3],
  ])('frames of %i: an impulse at %i comes out 1440 samples later when forced open', (size, at) => {
    const input = new Float32Array(at + 3000);
    input[at] = 0.5;
    const { out } = frames(input, [size], [[0, { type: 'force-state', value: 'open' }]]);
    const heard = [...out.keys()].filter((i) => out[i] !== 0);
    // Frames are read back one by one, so the sample is out with its own frame, not its quantum's end.
    expect(heard).toEqual([at + GATE.delaySamples]);
  });

  it('forced closed, nothing comes out', () => {
    const input = tone(RATE, -10);
    const { out } = frames(input, [480], [[0, { type: 'force-state', value: 'closed' }]]);
    expect(out.every((v) => v === 0)).toBe(true);
  });
});
