#!/usr/bin/env node
// Mouth-to-ear latency through the SFU on loopback, with the whole capture path (gate included).
// The talker's fake microphone plays a train of short tone bursts; the talker page timestamps each
// onset on its raw microphone track, the listener page on the consumed track. Both map the onset's
// sample to wall-clock time with AudioContext.getOutputTimestamp(), so the difference is the
// mouth-to-ear delay (capture graph, Opus, network, SFU, jitter buffer, decode).
//
//   node scripts/voice-latency.mjs [--clicks 30] [--runs 1]
// Needs DISPLAY-less Chromium (headless) and the SFU worker (scripts/sfu-worker-path.sh).
import { rmSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { buildUi, serveStatic, signIn } from '../tests/lib/ui-env.mjs';
import { launchWithMicFile, restartableService, wav } from '../tests/voice/voice-env.mjs';

const args = process.argv.slice(2);
const opt = (name, dflt) => {
  const i = args.indexOf(`--${name}`);
  return i >= 0 ? Number(args[i + 1]) : dflt;
};
const WANT = opt('clicks', 30);
const RUNS = opt('runs', 1);
const PERIOD_S = 0.7;
const BURST_S = 0.03;
const LOOKAHEAD_MS = 30;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** Bursts long enough to open the gate (it needs two 128-sample ticks above threshold). */
function burstTrainWav(seconds = 14, rate = 48000) {
  const n = seconds * rate;
  const out = new Float32Array(n);
  for (let start = Math.round(0.2 * rate); start < n; start += Math.round(PERIOD_S * rate)) {
    const len = Math.round(BURST_S * rate);
    for (let i = 0; i < len && start + i < n; i++) {
      const env = Math.min(1, i / 24) * Math.min(1, (len - i) / 240);
      out[start + i] = 0.5 * env * (Math.sin((2 * Math.PI * 900 * i) / rate) + 0.5 * Math.sin((2 * Math.PI * 1700 * i) / rate));
    }
  }
  const file = join(mkdtempSync(join(tmpdir(), 'zefra-latency-')), 'bursts.wav');
  writeFileSync(file, wav(out, rate));
  return file;
}

// Runs in both pages before the app: keeps every getUserMedia stream and peer connection, and
// offers onset detection on a track through a worklet.
const PROBE = () => {
  window.__streams = [];
  window.__pcs = [];
  const gum = navigator.mediaDevices.getUserMedia.bind(navigator.mediaDevices);
  navigator.mediaDevices.getUserMedia = async (c) => {
    const s = await gum(c);
    window.__streams.push(s);
    return s;
  };
  const Orig = window.RTCPeerConnection;
  window.RTCPeerConnection = function (...a) {
    const pc = new Orig(...a);
    window.__pcs.push(pc);
    return pc;
  };
  window.RTCPeerConnection.prototype = Orig.prototype;
  window.__onsets = {};
  window.__watch = async (track, key) => {
    window.__onsets[key] = [];
    const ctx = new AudioContext({ latencyHint: 'interactive' });
    const code = `class Onset extends AudioWorkletProcessor {
      constructor() { super(); this.quiet = 1e9; }
      process(inputs) {
        const ch = inputs[0] && inputs[0][0];
        if (!ch) return true;
        for (let i = 0; i < ch.length; i++) {
          if (Math.abs(ch[i]) > 0.03) {
            if (this.quiet > sampleRate * 0.3) this.port.postMessage(currentFrame + i);
            this.quiet = 0;
          } else this.quiet++;
        }
        return true;
      }
    }
    registerProcessor('onset', Onset);`;
    await ctx.audioWorklet.addModule(URL.createObjectURL(new Blob([code], { type: 'text/javascript' })));
    const node = new AudioWorkletNode(ctx, 'onset');
    ctx.createMediaStreamSource(new MediaStream([track])).connect(node);
    const sink = ctx.createGain();
    sink.gain.value = 0;
    node.connect(sink).connect(ctx.destination);
    node.port.onmessage = (e) => {
      const ts = ctx.getOutputTimestamp();
      const perf = ts.performanceTime + (e.data / ctx.sampleRate - ts.contextTime) * 1000;
      window.__onsets[key].push(performance.timeOrigin + perf);
    };
    await ctx.resume();
  };
};

function percentile(sorted, p) {
  const i = Math.min(sorted.length - 1, Math.max(0, Math.ceil((p / 100) * sorted.length) - 1));
  return sorted[i];
}

async function api(origin, token, path, method = 'GET', body) {
  const res = await fetch(`${origin}${path}`, {
    method,
    headers: { Authorization: `Bearer ${token}`, ...(body ? { 'content-type': 'application/json' } : {}) },
    body: body ? JSON.stringify(body) : undefined,
  });
  if (!res.ok) throw new Error(`${method} ${path}: ${res.status}`);
  return res.json();
}

async function oneRun(svc, web, wavFile) {
  const browser = await launchWithMicFile(wavFile, ['--headless=new']);
  try {
    const users = {};
    for (const name of ['talker', 'listener']) {
      const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
      const page = await context.newPage();
      await page.addInitScript(PROBE);
      await page.goto(`${web.origin}/`);
      await signIn(page, `${name}${Date.now() % 100000}`);
      users[name] = { page, token: await page.evaluate(() => localStorage.getItem('zefra-auth-token-web')) };
    }
    const channel = await api(svc.origin, users.talker.token, '/api/channels', 'POST', { name: 'Latencia' });
    await api(svc.origin, users.talker.token, `/api/channels/${channel.id}/rooms`, 'POST', { name: 'Sala', parentId: null });
    await api(svc.origin, users.listener.token, '/api/channels/join', 'POST', { invite_code: channel.invite_code });
    for (const name of ['listener', 'talker']) {
      const { page } = users[name];
      await page.reload();
      await page.locator(`[data-channel-id="${channel.id}"]`).click();
      await page.mouse.move(640, 790);
      await page.locator('[data-dock="voice-rooms"]').waitFor();
      if ((await page.locator('[data-module-id="voice-rooms"]').count()) === 0) await page.locator('[data-dock="voice-rooms"]').click();
      await page.locator('[data-room-name="Sala"]').click();
      await page.locator('[data-voice-status="connected"]').waitFor({ timeout: 20000 });
      // Only the talker sends; the listener's own copy of the file stays home.
      if (name === 'listener') await page.locator('[data-voice-mic]').click();
    }
    const { talker, listener } = users;
    await talker.page.waitForFunction(() => window.__streams.some((s) => s.getAudioTracks()[0]?.readyState === 'live'));
    await listener.page.waitForFunction(() =>
      window.__pcs.some((pc) => pc.getTransceivers().some((t) => t.currentDirection === 'recvonly' && t.receiver.track.readyState === 'live')),
    );
    await sleep(1500);
    await talker.page.evaluate(() => window.__watch(window.__streams.filter((s) => s.getAudioTracks()[0]?.readyState === 'live').at(-1).getAudioTracks()[0], 'raw'));
    // The capture graph's output as the producer sends it.
    await talker.page.evaluate(() =>
      window.__watch(window.__pcs.flatMap((pc) => pc.getSenders()).find((s) => s.track && s.track.readyState === 'live').track, 'sent'),
    );
    await listener.page.evaluate(() =>
      window.__watch(
        window.__pcs.flatMap((pc) => pc.getTransceivers()).find((t) => t.currentDirection === 'recvonly' && t.receiver.track.readyState === 'live').receiver.track,
        'heard',
      ),
    );
    const deadline = Date.now() + (WANT + 10) * PERIOD_S * 1000;
    const match = (from, to) => {
      const out = [];
      for (const t of from) {
        const h = to.find((x) => x > t && x < t + 400);
        if (h !== undefined) out.push(h - t);
      }
      return out;
    };
    let pairs = [];
    let graph = [];
    while (Date.now() < deadline) {
      await sleep(1000);
      const [mine, theirs] = await Promise.all([talker.page.evaluate(() => window.__onsets), listener.page.evaluate(() => window.__onsets)]);
      pairs = match(mine.raw, theirs.heard);
      graph = match(mine.raw, mine.sent);
      if (pairs.length >= WANT) break;
    }
    const sent = await talker.page.evaluate(() => window.__onsets.raw.length);
    return { latencies: pairs, graph, sent };
  } finally {
    await browser.close();
  }
}

const svc = await restartableService();
const uiDir = buildUi(svc.origin);
const web = await serveStatic(uiDir);
const wavFile = burstTrainWav();
try {
  const all = [];
  const graphAll = [];
  for (let r = 0; r < RUNS; r++) {
    const { latencies, graph, sent } = await oneRun(svc, web, wavFile);
    graphAll.push(...graph);
    const s = [...latencies].sort((a, b) => a - b);
    console.log(`run ${r + 1}: ${s.length} of ${sent} onsets matched; p50 ${percentile(s, 50)?.toFixed(1)} ms, p95 ${percentile(s, 95)?.toFixed(1)} ms`);
    all.push(...latencies);
  }
  const s = all.sort((a, b) => a - b);
  if (s.length < 20) {
    console.log(`only ${s.length} clicks matched; no figures`);
    process.exitCode = 1;
  } else {
    const p50 = percentile(s, 50);
    const p95 = percentile(s, 95);
    console.log(`mouth-to-ear over ${s.length} clicks: p50 ${p50.toFixed(1)} ms, p95 ${p95.toFixed(1)} ms, min ${s[0].toFixed(1)} ms, max ${s[s.length - 1].toFixed(1)} ms`);
    const g = graphAll.sort((a, b) => a - b);
    if (g.length) console.log(`of which the capture graph (microphone to the produced track, lookahead included): p50 ${percentile(g, 50).toFixed(1)} ms over ${g.length} clicks`);
    console.log(`the gate's ${LOOKAHEAD_MS} ms lookahead is ${((LOOKAHEAD_MS / p50) * 100).toFixed(0)} % of the p50 and ${((LOOKAHEAD_MS / p95) * 100).toFixed(0)} % of the p95`);
  }
} finally {
  await web.close();
  await svc.stop();
  rmSync(uiDir, { recursive: true, force: true });
  rmSync(dirname(wavFile), { recursive: true, force: true });
}
