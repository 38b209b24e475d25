#!/usr/bin/env node
// Makes the program's four cue sounds into assets/sounds/: the push-to-talk click, the two-tone
// room beep, the radio-style QSL and the whisper ding. The output is committed; run this again
// only to change a sound. The ding is encoded to MP3 with ffmpeg (libmp3lame).
import { execFileSync } from 'node:child_process';
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const out = join(dirname(fileURLToPath(import.meta.url)), '..', 'assets', 'sounds');

// Fixed seed: the same bytes on every run.
let seed = 0x2545f491;
function noise() {
  seed ^= seed << 13;
  seed ^= seed >>> 17;
  seed ^= seed << 5;
  return ((seed >>> 0) / 0xffffffff) * 2 - 1;
}

/** 16-bit PCM WAV from channels of float samples (-1..1). */
function wav(channels, rate) {
  const frames = channels[0].length;
  const data = Buffer.alloc(frames * channels.length * 2);
  for (let i = 0; i < frames; i++)
    for (let c = 0; c < channels.length; c++) {
      const v = Math.max(-1, Math.min(1, channels[c][i]));
      data.writeInt16LE(Math.round(v * 32767), (i * channels.length + c) * 2);
    }
  const h = Buffer.alloc(44);
  h.write('RIFF', 0);
  h.writeUInt32LE(36 + data.length, 4);
  h.write('WAVE', 8);
  h.write('fmt ', 12);
  h.writeUInt32LE(16, 16);
  h.writeUInt16LE(1, 20);
  h.writeUInt16LE(channels.length, 22);
  h.writeUInt32LE(rate, 24);
  h.writeUInt32LE(rate * channels.length * 2, 28);
  h.writeUInt16LE(channels.length * 2, 32);
  h.writeUInt16LE(16, 34);
  h.write('data', 36);
  h.writeUInt32LE(data.length, 40);
  return Buffer.concat([h, data]);
}

const samples = (rate, seconds) => new Float64Array(Math.round(rate * seconds));

/** A fade-in and fade-out of `ms` milliseconds on a stretch of samples, so nothing clicks by accident. */
function edges(buf, rate, from, to, ms = 4) {
  const n = Math.round((rate * ms) / 1000);
  for (let i = 0; i < n && from + i < to; i++) {
    buf[from + i] *= i / n;
    buf[to - 1 - i] *= i / n;
  }
}

/** Local push-to-talk click: a short filtered transient, then a faint squelch-like tail. */
function click() {
  const rate = 22050;
  const s = samples(rate, 0.61);
  let lp = 0;
  for (let i = 0; i < s.length; i++) {
    const t = i / rate;
    const body = Math.sin(2 * Math.PI * 2100 * t) * Math.exp(-t / 0.004);
    lp += 0.35 * (noise() - lp);
    const tail = lp * 0.08 * Math.exp(-t / 0.05);
    s[i] = 0.7 * body + tail;
  }
  edges(s, rate, Math.round(rate * 0.3), s.length, 200);
  return wav([s], rate);
}

/** Room beep: "pi-ri-bi", high-low-high, 0.38 s in all. */
function piribi() {
  const rate = 22050;
  const s = samples(rate, 0.38);
  const notes = [
    [0.0, 0.11, 1760],
    [0.13, 0.24, 1320],
    [0.26, 0.38, 1760],
  ];
  for (const [a, b, f] of notes) {
    const from = Math.round(a * rate);
    const to = Math.min(s.length, Math.round(b * rate));
    for (let i = from; i < to; i++) s[i] = 0.45 * Math.sin((2 * Math.PI * f * (i - from)) / rate);
    edges(s, rate, from, to);
  }
  return wav([s], rate);
}

/** QSL: a band-limited radio chirp followed by a squelch burst, slightly wider on the right. */
function qsl() {
  const rate = 44100;
  const left = samples(rate, 0.37);
  const right = samples(rate, 0.37);
  const toneEnd = Math.round(0.16 * rate);
  let phase = 0;
  for (let i = 0; i < toneEnd; i++) {
    const t = i / rate;
    phase += (2 * Math.PI * (1000 + 600 * (t / 0.16))) / rate;
    left[i] = right[i] = 0.4 * Math.sin(phase);
  }
  edges(left, rate, 0, toneEnd);
  edges(right, rate, 0, toneEnd);
  let bp = 0;
  let lp = 0;
  const from = Math.round(0.19 * rate);
  for (let i = from; i < left.length; i++) {
    const t = (i - from) / rate;
    lp += 0.25 * (noise() - lp);
    bp = lp - bp * 0.2;
    const v = bp * 0.5 * Math.exp(-t / 0.05);
    left[i] = v;
    right[i] = v * 0.9 + 0.1 * lp * Math.exp(-t / 0.05);
  }
  edges(left, rate, from, left.length);
  edges(right, rate, from, right.length);
  return wav([left, right], rate);
}

/** Whisper ding: a soft bell (a few partials with their own decays), about 0.7 s at 48 kHz. */
function dingWav() {
  const rate = 48000;
  const s = samples(rate, 0.7);
  const partials = [
    [1318.5, 0.32, 0.28],
    [2637, 0.1, 0.12],
    [3955.5, 0.04, 0.06],
  ];
  for (let i = 0; i < s.length; i++) {
    const t = i / rate;
    const attack = Math.min(1, t / 0.006);
    let v = 0;
    for (const [f, a, d] of partials) v += a * Math.sin(2 * Math.PI * f * t) * Math.exp(-t / d);
    s[i] = attack * v;
  }
  edges(s, rate, Math.round(rate * 0.5), s.length, 200);
  return wav([s], rate);
}

mkdirSync(out, { recursive: true });
writeFileSync(join(out, 'ptt.wav'), click());
writeFileSync(join(out, 'piribi.wav'), piribi());
writeFileSync(join(out, 'qsl.wav'), qsl());
const tmp = join(out, 'ding.tmp.wav');
writeFileSync(tmp, dingWav());
try {
  execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', '-i', tmp, '-codec:a', 'libmp3lame', '-b:a', '96k', '-ar', '48000', '-map_metadata', '-1', '-write_xing', '0', join(out, 'ding.mp3')]);
} finally {
  rmSync(tmp, { force: true });
}
console.log(`sounds written to ${out}`);
