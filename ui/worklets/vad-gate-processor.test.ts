import { describe, expect, it } from 'vitest';
import { DetachedPort } from './worklet-base';
import { GATE, VadGateProcessor } from './vad-gate-processor';

const BLOCK = 128;
const TICK = 512; // with 128-frame blocks a tick falls every fourth block

function gate(messages: Array<{ type: string; value: unknown }> = []) {
  const g = new VadGateProcessor();
  const port = g.port as DetachedPort;
  for (const m of messages) port.deliver(m);
  return { g, port };
}

/** Runs a signal through in 128-frame blocks; returns the output. */
function run(g: VadGateProcessor, signal: Float32Array): Float32Array {
  const out = new Float32Array(signal.length);
  for (let i = 0; i < signal.length; i += BLOCK) {
    const input = signal.subarray(i, i + BLOCK);
    const output = out.subarray(i, i + BLOCK);
    expect(g.process([[input]], [[output]])).toBe(true);
  }
  return out;
}

/** A sine whose RMS level is `db` dBFS. */
function tone(samples: number, db: number, freq = 440): Float32Array {
  const amp = Math.SQRT2 * 10 ** (db / 20);
  return Float32Array.from({ length: samples }, (_, i) => amp * Math.sin((2 * Math.PI * freq * i) / GATE.sampleRate));
}

const silence = (samples: number) => new Float32Array(samples);
const concat = (...parts: Float32Array[]) => {
  const out = new Float32Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of parts) {
    out.set(p, at);
    at += p.length;
  }
  return out;
};
const speakingReports = (port: DetachedPort) =>
  port.sent.filter((m) => (m as { type: string }).type === 'speaking').map((m) => (m as { value: boolean }).value);

describe('VadGateProcessor detection', () => {
  it('needs two consecutive ticks at or above the threshold to open', () => {
    const { g, port } = gate([{ type: 'set-enabled', value: true }, { type: 'force-state', value: 'auto' }]);
    run(g, concat(tone(TICK, -20), silence(TICK)));
    expect(speakingReports(port)).toEqual([]);
    run(g, tone(2 * TICK, -20));
    expect(speakingReports(port)).toEqual([true]);
  });

  it('a click inside one tick never opens it', () => {
    const { g, port } = gate([{ type: 'force-state', value: 'auto' }, { type: 'set-enabled', value: true }]);
    const click = silence(TICK * 4);
    click.fill(0.9, TICK + 100, TICK + 164); // 64 loud samples within the second tick
    run(g, click);
    expect(speakingReports(port)).toEqual([]);
    expect(g.speaking).toBe(false);
  });

  it('holds for 25 quiet ticks and falls at the 26th', () => {
    const { g, port } = gate([{ type: 'force-state', value: 'auto' }, { type: 'set-enabled', value: true }]);
    run(g, tone(2 * TICK, -20));
    expect(speakingReports(port)).toEqual([true]);
    for (let tick = 1; tick <= 25; tick++) {
      run(g, silence(TICK));
      expect(g.speaking, `quiet tick ${tick}`).toBe(true);
    }
    run(g, silence(TICK));
    expect(g.speaking).toBe(false);
    expect(speakingReports(port)).toEqual([true, false]);
  });

  it('noise between threshold - 8 dB and the threshold keeps it open but cannot open it', () => {
    const { g, port } = gate([{ type: 'force-state', value: 'auto' }, { type: 'set-enabled', value: true }]);
    run(g, tone(TICK * 40, -44));
    expect(speakingReports(port)).toEqual([]);
    run(g, tone(2 * TICK, -30));
    run(g, tone(TICK * 40, -44)); // far longer than the hold
    expect(speakingReports(port)).toEqual([true]);
    run(g, tone(TICK * 26, -49)); // below threshold - 8: the hold runs out
    expect(speakingReports(port)).toEqual([true, false]);
  });

  it('a new threshold applies at the next tick, with the hysteresis', () => {
    const { g, port } = gate([{ type: 'force-state', value: 'auto' }, { type: 'set-enabled', value: true }]);
    run(g, tone(2 * TICK, -30));
    expect(g.speaking).toBe(true);
    (g.port as DetachedPort).deliver({ type: 'set-threshold', value: -15 });
    // -30 is now below -15 - 8: the hold starts running down instead of being refilled.
    run(g, tone(26 * TICK, -30));
    expect(speakingReports(port)).toEqual([true, false]);
  });

  it('ignores malformed messages', () => {
    const { g } = gate();
    const port = g.port as DetachedPort;
    for (const m of [null, 5, 'x', { type: 'set-threshold', value: '-20' }, { type: 'set-threshold', value: NaN },
      { type: 'set-enabled', value: 1 }, { type: 'force-state', value: 'OPEN' }, { type: 'other', value: true }]) {
      port.deliver(m);
    }
    expect([g.threshold, g.enabled, g.forceState]).toEqual([-40, false, 'closed']);
  });
});

describe('VadGateProcessor gain', () => {
  it('"open" passes the signal 30 ms (1440 samples) late at unit gain', () => {
    const { g } = gate([{ type: 'force-state', value: 'open' }]);
    const input = tone(48000, -50, 1000);
    const out = run(g, input);
    expect(Math.max(...out.subarray(0, GATE.delaySamples).map(Math.abs))).toBe(0);
    for (let i = 4000; i < input.length; i += 37) {
      expect(out[i]).toBeCloseTo(input[i - GATE.delaySamples], 6);
    }
  });

  it('"auto" with the gate disabled passes everything, 30 ms late', () => {
    const { g } = gate([{ type: 'force-state', value: 'auto' }]);
    const input = tone(24000, -70);
    const out = run(g, input);
    for (let i = 4000; i < input.length; i += 53) expect(out[i]).toBeCloseTo(input[i - GATE.delaySamples], 6);
  });

  it('"closed" decays with the release constant while speaking reports still come', () => {
    const { g, port } = gate([{ type: 'force-state', value: 'open' }]);
    run(g, new Float32Array(9600).fill(0.5)); // gain settles at 1
    port.deliver({ type: 'force-state', value: 'closed' });
    const out = run(g, new Float32Array(4096).fill(0.5));
    const gain0 = g.gain;
    expect(gain0).toBeCloseTo((1 - GATE.release) ** 4096, 3);
    expect(out[0]).toBeCloseTo(0.5 * (1 - GATE.release), 4);
    expect(out[1279]).toBeCloseTo(0.5 * (1 - GATE.release) ** 1280, 4);
    expect(speakingReports(port)).toEqual([true]); // constant 0.5 is loud: the detector still speaks
    run(g, new Float32Array(48000).fill(0.5));
    expect(g.gain).toBeLessThan(1e-6);
  });

  it('starts closed: nothing passes until a force state arrives', () => {
    const { g } = gate();
    const out = run(g, tone(9600, -10));
    expect(out.every((s) => s === 0)).toBe(true);
  });
});

describe('VadGateProcessor heartbeat and robustness', () => {
  it('pulses once every 48000 processed samples', () => {
    const { g, port } = gate();
    run(g, silence(48000 * 3 - BLOCK));
    expect(port.sent.filter((m) => (m as { type: string }).type === 'pulse')).toHaveLength(2);
    run(g, silence(BLOCK));
    expect(port.sent.filter((m) => (m as { type: string }).type === 'pulse')).toHaveLength(3);
  });

  it('keeps running without an input or output channel', () => {
    const { g } = gate();
    expect(g.process([], [[new Float32Array(BLOCK)]])).toBe(true);
    expect(g.process([[new Float32Array(BLOCK)]], [[]])).toBe(true);
    expect(g.process([[]], [])).toBe(true);
  });
});
