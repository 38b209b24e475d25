// The meter against an independent BS.1770 implementation: ffmpeg's ebur128 filter reads the
// same signals from WAV files.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import { DetachedPort } from './worklet-base';
import { INPUTLESS_QUANTA_BEFORE_RELEASE, LoudnessProcessor, SILENCE_LUFS } from './loudness-worklet';

const RATE = 48000;
const dir = mkdtempSync(join(tmpdir(), 'zefra-loudness-'));
afterAll(() => rmSync(dir, { recursive: true, force: true }));

function sine(seconds: number, peakDb: number, freq = 1000, rate = RATE): Float32Array {
  const amp = 10 ** (peakDb / 20);
  return Float32Array.from({ length: seconds * rate }, (_, i) => amp * Math.sin((2 * Math.PI * freq * i) / rate));
}

// Pink noise (Paul Kellet's filter) from a seeded generator, scaled to a peak level.
function pink(seconds: number, peakDb: number): Float32Array {
  let seed = 12345;
  const white = () => {
    seed = (seed * 1103515245 + 12345) >>> 0;
    return (seed / 2 ** 32) * 2 - 1;
  };
  const out = new Float32Array(seconds * RATE);
  let b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
  for (let i = 0; i < out.length; i++) {
    const w = white();
    b0 = 0.99886 * b0 + w * 0.0555179;
    b1 = 0.99332 * b1 + w * 0.0750759;
    b2 = 0.969 * b2 + w * 0.153852;
    b3 = 0.8665 * b3 + w * 0.3104856;
    b4 = 0.55 * b4 + w * 0.5329522;
    b5 = -0.7616 * b5 - w * 0.016898;
    out[i] = b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362;
    b6 = w * 0.115926;
  }
  const peak = out.reduce((m, x) => Math.max(m, Math.abs(x)), 0);
  const scale = 10 ** (peakDb / 20) / peak;
  return out.map((x) => x * scale);
}

function wav(samples: Float32Array, rate = RATE): Buffer {
  const data = Buffer.from(samples.buffer, samples.byteOffset, samples.byteLength);
  const h = Buffer.alloc(44);
  h.write('RIFF', 0);
  h.writeUInt32LE(36 + data.length, 4);
  h.write('WAVEfmt ', 8);
  h.writeUInt32LE(16, 16);
  h.writeUInt16LE(3, 20); // IEEE float
  h.writeUInt16LE(1, 22);
  h.writeUInt32LE(rate, 24);
  h.writeUInt32LE(rate * 4, 28);
  h.writeUInt16LE(4, 32);
  h.writeUInt16LE(32, 34);
  h.write('data', 36);
  h.writeUInt32LE(data.length, 40);
  return Buffer.concat([h, data]);
}

function meter(samples: Float32Array, channels = 1, rate = RATE): { reports: number[]; firstAt: number } {
  const p = new LoudnessProcessor(rate);
  const port = p.port as DetachedPort;
  let firstAt = -1;
  for (let i = 0; i < samples.length; i += 128) {
    const block = samples.subarray(i, i + 128);
    const input = channels === 1 ? [block] : [block, block];
    p.process([input]);
    if (firstAt < 0 && port.sent.length) firstAt = i + block.length;
  }
  return { reports: port.sent.map((m) => (m as { type: string; value: number }).value), firstAt };
}

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

/** Momentary loudness that ffmpeg reports from 0.5 s on. */
function ffmpegMomentary(samples: Float32Array, name: string, rate = RATE): number[] {
  const file = join(dir, `${name}.wav`);
  writeFileSync(file, wav(samples, rate));
  const result = spawnSync(
    'ffmpeg',
    ['-hide_banner', '-nostats', '-v', 'verbose', '-i', file, '-af', 'ebur128=framelog=verbose', '-f', 'null', '-'],
    { encoding: 'utf8' },
  );
  if (result.status !== 0) throw new Error(`ffmpeg failed: ${result.stderr}`);
  const values: number[] = [];
  for (const line of (result.stderr as string).split('\n')) {
    const m = line.match(/t:\s*([\d.]+)\s+TARGET:.*?M:\s*(-?[\d.]+)/);
    if (m && Number(m[1]) >= 0.5) values.push(Number(m[2]));
  }
  return values;
}

describe('LoudnessProcessor', () => {
  const signals: Array<[string, Float32Array]> = [
    ['sine 1 kHz at -6 dBFS', sine(3, -6)],
    ['sine 1 kHz at -20 dBFS', sine(3, -20)],
    ['sine 1 kHz at -40 dBFS', sine(3, -40)],
    ['sine 100 Hz at -12 dBFS', sine(3, -12, 100)],
    ['pink noise at -10 dBFS peak', pink(3, -10)],
    ['pink noise at -30 dBFS peak', pink(3, -30)],
  ];

  it.each(signals)('matches ffmpeg ebur128 within 0.5 LU: %s', (name, samples) => {
    const reference = ffmpegMomentary(samples, name.replace(/\W+/g, '_'));
    expect(reference.length).toBeGreaterThan(10);
    const ours = meter(samples).reports.slice(1); // the first report covers 0..0.4 s
    expect(Math.abs(median(ours) - median(reference))).toBeLessThan(0.5);
  });

  // The playback context runs at the device's rate (44.1 kHz without a sound card): the filters
  // are designed for it.
  it.each([
    ['sine 100 Hz at -12 dBFS, 44.1 kHz', sine(3, -12, 100, 44100)],
    ['sine 40 Hz at -12 dBFS, 44.1 kHz', sine(3, -12, 40, 44100)],
    ['sine 8 kHz at -12 dBFS, 44.1 kHz', sine(3, -12, 8000, 44100)],
  ] as Array<[string, Float32Array]>)('matches ffmpeg ebur128 within 0.1 LU: %s', (name, samples) => {
    const reference = ffmpegMomentary(samples, name.replace(/\W+/g, '_'), 44100);
    const ours = meter(samples, 1, 44100).reports.slice(1);
    // Same filter design as the reference at this rate: far closer than the 0.5 LU allowed at 48 kHz,
    // where the fixed coefficient table is used (at 40 Hz the 48 kHz table would be 0.4 LU off).
    expect(Math.abs(median(ours) - median(reference))).toBeLessThan(0.1);
  });

  it('a full-scale 1 kHz sine reads about -3 LUFS', () => {
    expect(median(meter(sine(1, 0)).reports)).toBeCloseTo(-3.01, 1);
  });

  it('reports first after 400 ms, then every 100 ms', () => {
    const { reports, firstAt } = meter(sine(2, -20));
    expect(firstAt).toBe(19200);
    // The counter restarts at each report: with 128-frame blocks, 4800 samples take 38 blocks.
    expect(reports).toHaveLength(1 + Math.floor((96000 - 19200) / (38 * 128)));
  });

  it('reports silence as -100 and averages two channels', () => {
    expect(meter(new Float32Array(RATE)).reports.every((v) => v === SILENCE_LUFS)).toBe(true);
    const mono = median(meter(sine(1, -20)).reports);
    expect(median(meter(sine(1, -20), 2).reports)).toBeCloseTo(mono, 6);
  });

  it('keeps running without input', () => {
    expect(new LoudnessProcessor(RATE).process([])).toBe(true);
    expect(new LoudnessProcessor(RATE).process([[]])).toBe(true);
  });
});

describe('release once the voice has gone', () => {
  const N = INPUTLESS_QUANTA_BEFORE_RELEASE;
  const block = sine(1, -20).subarray(0, 128);
  // Any meter answers for all of them; this one stays for the whole file.
  const probe = new LoudnessProcessor(RATE);
  const liveMeters = () => {
    const port = probe.port as DetachedPort;
    port.deliver({ type: 'live-meters' });
    return (port.sent.at(-1) as { type: string; value: number }).value;
  };

  // Runs of quanta with or without input; the last return value tells whether it keeps processing.
  it.each([
    { name: 'input flowing', runs: [['input', 400]], keeps: true },
    { name: 'a connection that arrives a few quanta late', runs: [['none', N - 1], ['input', 400]], keeps: true },
    { name: 'a short gap in the input', runs: [['input', 10], ['none', N - 1], ['input', 10], ['none', N - 1]], keeps: true },
    { name: 'input, then gone', runs: [['input', 10], ['none', N]], keeps: false },
    { name: 'never connected', runs: [['none', N]], keeps: false },
    { name: 'gone, then back', runs: [['input', 10], ['none', N], ['input', 10]], keeps: true },
  ] as { name: string; runs: ['input' | 'none', number][]; keeps: boolean }[])('$name: keeps processing $keeps', ({ runs, keeps }) => {
    const before = liveMeters();
    const meter = new LoudnessProcessor(RATE);
    const results = runs.flatMap(([kind, n]) => Array.from({ length: n }, () => meter.process(kind === 'input' ? [[block]] : [[]])));
    expect(results.at(-1)).toBe(keeps);
    expect(liveMeters()).toBe(before + (keeps ? 1 : 0));
  });

  it('the count of live meters stays flat over many voices that come and go', () => {
    const before = liveMeters();
    for (let voice = 0; voice < 50; voice++) {
      const meter = new LoudnessProcessor(RATE);
      for (let i = 0; i < 100; i++) meter.process([[block]]);
      // Chromium stops calling it after the first false.
      for (let i = 0; i < 10 * N && meter.process([[]]); i++);
    }
    expect(liveMeters()).toBe(before);
  });
});
