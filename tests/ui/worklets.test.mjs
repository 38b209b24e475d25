// The audio worklets as the built interface serves them, running on Chromium's real audio thread.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { launchChromium, serveStatic } from '../lib/ui-env.mjs';
import { repoRoot } from '../lib/host.mjs';

describe('audio worklets in Chromium', () => {
  let browser;
  let server;
  let page;

  before(async () => {
    server = await serveStatic(join(repoRoot, 'ui/dist'));
    browser = await launchChromium();
    page = await browser.newPage();
    await page.goto(`${server.origin}/`);
  });

  after(async () => {
    await browser?.close();
    await server?.close();
  });

  test('the gate passes sound while open and closes it again', async () => {
    const levels = await page.evaluate(async () => {
      const ctx = new AudioContext({ sampleRate: 48000 });
      await ctx.audioWorklet.addModule('/vad-gate-processor.js');
      const gate = new AudioWorkletNode(ctx, 'vad-gate-processor', { numberOfInputs: 1, numberOfOutputs: 1, outputChannelCount: [1] });
      const reports = [];
      gate.port.onmessage = (e) => reports.push(e.data);
      const osc = new OscillatorNode(ctx, { frequency: 440 });
      const analyser = new AnalyserNode(ctx, { fftSize: 2048 });
      osc.connect(gate).connect(analyser);
      osc.start();
      await ctx.resume();
      const rms = () => {
        const buf = new Float32Array(analyser.fftSize);
        analyser.getFloatTimeDomainData(buf);
        return Math.sqrt(buf.reduce((s, x) => s + x * x, 0) / buf.length);
      };
      const waitFor = async (pred) => {
        for (let i = 0; i < 60; i++) {
          if (pred(rms())) return rms();
          await new Promise((r) => setTimeout(r, 50));
        }
        return rms();
      };
      const closedAtStart = await waitFor(() => false).then(() => rms());
      gate.port.postMessage({ type: 'force-state', value: 'open' });
      const open = await waitFor((v) => v > 0.5);
      gate.port.postMessage({ type: 'force-state', value: 'closed' });
      const closed = await waitFor((v) => v < 1e-4);
      await ctx.close();
      return { closedAtStart, open, closed, speaking: reports.filter((r) => r.type === 'speaking').map((r) => r.value) };
    });
    assert.ok(levels.closedAtStart < 1e-6, `closed gate let ${levels.closedAtStart} through`);
    assert.ok(levels.open > 0.5, `open gate level ${levels.open}`);
    assert.ok(levels.closed < 1e-4, `closed gate level ${levels.closed}`);
    assert.deepEqual(levels.speaking, [true]); // a full-scale tone is speech to the detector
  });

  test('the loudness meter reports a -20 dBFS 1 kHz tone at about -23 LUFS', async () => {
    const result = await page.evaluate(async () => {
      const ctx = new AudioContext();
      await ctx.audioWorklet.addModule('/loudness-worklet.js');
      const meter = new AudioWorkletNode(ctx, 'loudness-processor', { numberOfInputs: 1, numberOfOutputs: 0 });
      const values = [];
      meter.port.onmessage = (e) => e.data.type === 'lufs' && values.push(e.data.value);
      const osc = new OscillatorNode(ctx, { frequency: 1000 });
      const gain = new GainNode(ctx, { gain: 0.1 });
      osc.connect(gain).connect(meter);
      osc.start();
      await ctx.resume();
      for (let i = 0; i < 80 && values.length < 8; i++) await new Promise((r) => setTimeout(r, 100));
      await ctx.close();
      return { rate: ctx.sampleRate, values };
    });
    assert.ok(result.values.length >= 5, `only ${result.values.length} reports at ${result.rate} Hz`);
    const sorted = result.values.slice(1).sort((a, b) => a - b);
    const median = sorted[Math.floor(sorted.length / 2)];
    assert.ok(Math.abs(median - -23.0) < 0.5, `median ${median} LUFS at ${result.rate} Hz`);
  });
  test('meters of voices that have gone stop processing; the count of live meters stays flat', async () => {
    const result = await page.evaluate(async () => {
      const ctx = new AudioContext();
      await ctx.audioWorklet.addModule('/loudness-worklet.js');
      const newMeter = () => new AudioWorkletNode(ctx, 'loudness-processor', { numberOfInputs: 1, numberOfOutputs: 0 });
      const reported = (meter) => new Promise((r) => meter.port.addEventListener('message', (e) => e.data.type === 'lufs' && r()));
      // One voice stays for the whole run: it must keep processing, and it answers the count.
      const resident = newMeter();
      resident.port.start();
      const tone = new OscillatorNode(ctx, { frequency: 300 });
      tone.connect(resident);
      tone.start();
      const liveMeters = () =>
        new Promise((r) => {
          const answer = (e) => e.data.type === 'live-meters' && (resident.port.removeEventListener('message', answer), r(e.data.value));
          resident.port.addEventListener('message', answer);
          resident.port.postMessage({ type: 'live-meters' });
        });
      const settled = async (want) => {
        let n = await liveMeters();
        for (let i = 0; i < 100 && n !== want; i++) {
          await new Promise((r) => setTimeout(r, 50));
          n = await liveMeters();
        }
        return n;
      };
      await ctx.resume();
      await reported(resident);
      const baseline = await liveMeters();
      const afterRounds = [];
      for (let round = 0; round < 4; round++) {
        // Ten voices join, are measured, and leave as the output mixer lets them go.
        const voices = Array.from({ length: 10 }, (_, i) => {
          const source = new OscillatorNode(ctx, { frequency: 200 + 50 * i });
          const meter = newMeter();
          meter.port.start();
          const heard = reported(meter);
          source.connect(meter);
          source.start();
          return { source, meter, heard };
        });
        await Promise.all(voices.map((v) => v.heard));
        for (const { source, meter } of voices) {
          source.disconnect();
          meter.disconnect();
          source.stop();
        }
        afterRounds.push(await settled(baseline));
      }
      const residentStillReports = await Promise.race([reported(resident).then(() => true), new Promise((r) => setTimeout(() => r(false), 2000))]);
      await ctx.close();
      return { baseline, afterRounds, residentStillReports };
    });
    assert.equal(result.baseline, 1);
    assert.deepEqual(result.afterRounds, [1, 1, 1, 1], `live meters after each round of ten voices: ${result.afterRounds}`);
    assert.ok(result.residentStillReports, 'the meter with input stopped reporting');
  });
});
