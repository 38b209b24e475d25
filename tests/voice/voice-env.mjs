// Shared pieces of the voice end-to-end tests: a restartable development service, a speech-like
// WAV for Chromium's fake microphone, and in-page probes of what a page receives over WebRTC.
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { freePort, repoRoot } from '../lib/host.mjs';
import { browserUsers, buildUi, CHROMIUM_ARGS, SEED_CAPTURE_ENGINE, serveStatic, SETTINGS_VERSION } from '../lib/ui-env.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const workerBin = () => process.env.MEDIASOUP_WORKER_BIN || execFileSync(join(repoRoot, 'scripts/sfu-worker-path.sh')).toString().trim();

/** The service on a fixed port and data folder, so it can be killed and started again. */
/**
 * `pluginPort`: where the plugin files are served; any free port unless a test frames them. `env`:
 * further service settings; `nodeArgs`: options for Node itself (e.g. `--inspect=127.0.0.1:0`).
 */
export async function restartableService({ port, pluginPort = 0, env = {}, nodeArgs = [] } = {}) {
  port ??= await freePort();
  const dataDir = mkdtempSync(join(tmpdir(), 'zefra-voice-svc-'));
  const origin = `http://127.0.0.1:${port}`;
  let proc = null;
  const log = [];
  async function start() {
    proc = spawn(process.execPath, [...nodeArgs, '--import', 'tsx', 'src/main.ts'], {
      cwd: join(repoRoot, 'service'),
      env: { ...process.env, ZEFRA_PORT: String(port), ZEFRA_PLUGIN_PORT: String(pluginPort), ZEFRA_DATA_DIR: dataDir, ZEFRA_LOG_LEVEL: 'warn', ZEFRA_SIGNUPS_PER_HOUR: '100000', MEDIASOUP_WORKER_BIN: workerBin(), ...env },
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    proc.stdout.on('data', (d) => log.push(d.toString()));
    proc.stderr.on('data', (d) => log.push(d.toString()));
    const deadline = Date.now() + 30000;
    for (;;) {
      if (proc.exitCode !== null) throw new Error(`service exited: ${log.join('')}`);
      try {
        if ((await fetch(`${origin}/api/health`)).ok) return;
      } catch {
        /* not yet */
      }
      if (Date.now() > deadline) throw new Error(`service did not start: ${log.join('')}`);
      await sleep(200);
    }
  }
  async function kill() {
    if (!proc || proc.exitCode !== null) return;
    const p = proc;
    p.kill('SIGKILL');
    await new Promise((r) => (p.exitCode !== null ? r() : p.once('exit', r)));
  }
  await start();
  return {
    origin,
    port,
    log,
    dataDir,
    /** The running service process's id, or null while it is down. */
    get pid() {
      return proc && proc.exitCode === null ? proc.pid : null;
    },
    start,
    kill,
    async stop() {
      await kill();
      rmSync(dataDir, { recursive: true, force: true });
    },
  };
}

/** 16-bit mono PCM WAV. */
export function wav(samples, rate) {
  const buf = Buffer.alloc(44 + samples.length * 2);
  buf.write('RIFF', 0);
  buf.writeUInt32LE(36 + samples.length * 2, 4);
  buf.write('WAVEfmt ', 8);
  buf.writeUInt32LE(16, 16);
  buf.writeUInt16LE(1, 20);
  buf.writeUInt16LE(1, 22);
  buf.writeUInt32LE(rate, 24);
  buf.writeUInt32LE(rate * 2, 28);
  buf.writeUInt16LE(2, 32);
  buf.writeUInt16LE(16, 34);
  buf.write('data', 36);
  buf.writeUInt32LE(samples.length * 2, 40);
  for (let i = 0; i < samples.length; i++) buf.writeInt16LE(Math.max(-32767, Math.min(32767, Math.round(samples[i] * 32767))), 44 + i * 2);
  return buf;
}

/**
 * A voice-like signal: a gliding harmonic tone in 4 Hz syllables with short gaps, so the capture's
 * own noise suppression does not learn it as stationary noise.
 */
export function speechLikeWav(seconds = 6, rate = 48000) {
  const n = seconds * rate;
  const out = new Float32Array(n);
  let phase = 0;
  for (let i = 0; i < n; i++) {
    const t = i / rate;
    const f0 = 140 + 40 * Math.sin(2 * Math.PI * 0.7 * t);
    phase += (2 * Math.PI * f0) / rate;
    let s = 0;
    for (let h = 1; h <= 8; h++) s += Math.sin(h * phase) / h;
    const syl = Math.max(0, Math.sin(2 * Math.PI * 4 * t)) ** 0.5;
    out[i] = 0.25 * s * syl;
  }
  const file = join(mkdtempSync(join(tmpdir(), 'zefra-voice-wav-')), 'speech.wav');
  writeFileSync(file, wav(out, rate));
  return file;
}

export async function launchWithMicFile(file, extra = []) {
  const { chromium } = await import('playwright-core');
  return chromium.launch({ executablePath: '/usr/bin/chromium', args: [...CHROMIUM_ARGS, `--use-file-for-fake-audio-capture=${file}`, ...extra] });
}

/** Init script: records every peer connection so a test can look at received tracks and stats. */
export const PC_PROBE = () => {
  const Orig = window.RTCPeerConnection;
  window.__pcs = [];
  window.RTCPeerConnection = function (...args) {
    const pc = new Orig(...args);
    window.__pcs.push(pc);
    return pc;
  };
  window.RTCPeerConnection.prototype = Orig.prototype;
  Object.setPrototypeOf(window.RTCPeerConnection, Orig);
};

/**
 * Measures what a page receives for `ms`: the loudest RMS (dBFS) seen by an analyser on each live
 * received audio track, and the inbound-rtp packet and energy growth over the same period.
 */
export async function measureReceived(page, ms = 1500) {
  return page.evaluate(async (ms) => {
    const ctx = (window.__probeCtx ??= new AudioContext());
    await ctx.resume().catch(() => {});
    const receivers = window.__pcs
      .filter((pc) => pc.connectionState !== 'closed')
      .flatMap((pc) => pc.getTransceivers().filter((t) => t.currentDirection === 'recvonly' || t.direction === 'recvonly').map((t) => ({ pc, r: t.receiver })))
      .filter(({ r }) => r.track && r.track.kind === 'audio' && r.track.readyState === 'live');
    const stats = async () => {
      let packets = 0;
      let energy = 0;
      for (const pc of new Set(receivers.map((x) => x.pc))) {
        (await pc.getStats()).forEach((s) => {
          if (s.type === 'inbound-rtp' && s.kind === 'audio') {
            packets += s.packetsReceived ?? 0;
            energy += s.totalAudioEnergy ?? 0;
          }
        });
      }
      return { packets, energy };
    };
    const analysers = receivers.map(({ r }) => {
      const src = ctx.createMediaStreamSource(new MediaStream([r.track]));
      const a = ctx.createAnalyser();
      a.fftSize = 2048;
      src.connect(a);
      return { a, src, peak: 0 };
    });
    const before = await stats();
    const buf = new Float32Array(2048);
    const end = performance.now() + ms;
    while (performance.now() < end) {
      for (const x of analysers) {
        x.a.getFloatTimeDomainData(buf);
        let sum = 0;
        for (const v of buf) sum += v * v;
        x.peak = Math.max(x.peak, Math.sqrt(sum / buf.length));
      }
      await new Promise((r) => setTimeout(r, 40));
    }
    const after = await stats();
    for (const x of analysers) x.src.disconnect();
    const peak = Math.max(0, ...analysers.map((x) => x.peak));
    return {
      tracks: receivers.length,
      peakDb: peak > 0 ? 20 * Math.log10(peak) : -Infinity,
      packets: after.packets - before.packets,
      energy: after.energy - before.energy,
    };
  }, ms);
}

/** Keeps every limiter the page creates, so a test can listen to the playback mix after it. */
export const MIXER_PROBE = () => {
  const create = AudioContext.prototype.createDynamicsCompressor;
  window.__limiters = [];
  AudioContext.prototype.createDynamicsCompressor = function (...args) {
    const node = create.apply(this, args);
    window.__limiters.push(node);
    return node;
  };
};

/** Peak level (dBFS) of what the page's playback mix puts out over `ms`. */
export async function measureMixed(page, ms = 1500) {
  return page.evaluate(async (ms) => {
    const limiter = window.__limiters.at(-1);
    if (!limiter) return { peakDb: null };
    const analyser = limiter.context.createAnalyser();
    analyser.fftSize = 2048;
    limiter.connect(analyser);
    const buf = new Float32Array(analyser.fftSize);
    let peak = 0;
    const end = performance.now() + ms;
    while (performance.now() < end) {
      analyser.getFloatTimeDomainData(buf);
      for (const x of buf) peak = Math.max(peak, Math.abs(x));
      await new Promise((r) => setTimeout(r, 20));
    }
    limiter.disconnect(analyser);
    return { peakDb: 20 * Math.log10(peak + 1e-12) };
  }, ms);
}

/**
 * Init script: every getUserMedia waits until the test calls `window.__mic.open()`, as behind a
 * permission prompt or a slow device. `window.__mic.asked` counts the calls.
 */
export const SLOW_MIC = () => {
  const devices = navigator.mediaDevices;
  const real = devices.getUserMedia.bind(devices);
  let open;
  const opened = new Promise((r) => (open = r));
  window.__mic = { asked: 0, open: () => open() };
  devices.getUserMedia = async (constraints) => {
    window.__mic.asked += 1;
    await opened;
    return real(constraints);
  };
};

/**
 * The capture path the rig's pages use: ZEFRA_CAPTURE_ENGINE=frames or =worklet seeds the saved
 * setting, and entering a room then requires that path to have started rather than fallen back.
 */
export const CAPTURE_ENGINE = process.env.ZEFRA_CAPTURE_ENGINE || null;
const ENGINE_STARTED = { frames: '[FramePipeline] capture in 10 ms frames', worklet: '[MicPipeline] capture through the audio worklet' };

// Silence decoded from a closed gate is digital zero or close to it; speech through the gate is far above.
export const SILENT_DB = -60;
export const LOUD_DB = -45;

/**
 * Users in one browser against one service: REST calls with a user's token, signed-in pages with
 * the probes, entering a room from the room list, and waiting for loud or silent reception.
 */
export function voiceRig({ svc, web, browser, pages = {}, consoleLines = [] }) {
  const engineScripts = CAPTURE_ENGINE ? [`(${SEED_CAPTURE_ENGINE})(${JSON.stringify([CAPTURE_ENGINE, SETTINGS_VERSION])})`] : [];
  const users = browserUsers({ svc, web, browser, initScripts: [PC_PROBE, MIXER_PROBE, ...engineScripts], consoleLines });
  const { api } = users;
  const engineStarts = new Map();

  async function newUser(name, initScripts = []) {
    const user = await users.newUser(name, initScripts);
    pages[name] = user.page;
    user.page.on('console', (m) => {
      if (CAPTURE_ENGINE && m.text().includes(ENGINE_STARTED[CAPTURE_ENGINE])) engineStarts.set(user.page, (engineStarts.get(user.page) ?? 0) + 1);
    });
    return user;
  }

  async function enterRoom(page, channelId, roomName) {
    const starts = engineStarts.get(page) ?? 0;
    await page.reload();
    await page.locator(`[data-channel-id="${channelId}"]`).click();
    await page.mouse.move(640, 790);
    await page.locator('[data-dock="voice-rooms"]').waitFor();
    if ((await page.locator('[data-module-id="voice-rooms"]').count()) === 0) await page.locator('[data-dock="voice-rooms"]').click();
    await page.locator(`[data-room-name="${roomName}"]`).click();
    await page.locator('[data-voice-panel]').waitFor();
    await page.locator('[data-voice-status="connected"]').waitFor({ timeout: 20000 });
    if (CAPTURE_ENGINE) {
      for (let i = 0; (engineStarts.get(page) ?? 0) === starts; i++) {
        if (i === 50) throw new Error(`the ${CAPTURE_ENGINE} capture did not start`);
        await sleep(200);
      }
    }
  }

  async function expectLoud(page, label) {
    // Received audio starts a moment after the transports connect.
    let m;
    for (let i = 0; i < 8; i++) {
      m = await measureReceived(page, 1500);
      if (m.peakDb > LOUD_DB) break;
    }
    if (!(m.tracks >= 1)) throw new Error(`${label}: no received track`);
    if (!(m.packets > 0)) throw new Error(`${label}: no inbound packets ${JSON.stringify(m)}`);
    if (!(m.peakDb > LOUD_DB)) throw new Error(`${label}: too quiet ${JSON.stringify(m)}`);
    return m;
  }

  /**
   * Nothing audible arrives. With `received`, a track must exist and keep carrying packets (of
   * silence); without, there may be none at all.
   */
  async function expectSilent(page, label, { received = false } = {}) {
    await sleep(800); // the gate's release ramp and the jitter buffer drain
    const m = await measureReceived(page, 2000);
    if (received && !(m.tracks >= 1)) throw new Error(`${label}: no received track`);
    if (received && !(m.packets > 0)) throw new Error(`${label}: no inbound packets ${JSON.stringify(m)}`);
    if (!(m.peakDb < SILENT_DB)) throw new Error(`${label}: not silent ${JSON.stringify(m)}`);
    return m;
  }

  return { api, newUser, enterRoom, expectLoud, expectSilent, pages };
}

/** Init script: records the length and channel count of every sound buffer a page starts. */
export const SOUND_PROBE = () => {
  window.__sounds = [];
  const start = AudioBufferSourceNode.prototype.start;
  AudioBufferSourceNode.prototype.start = function (...args) {
    if (this.buffer) window.__sounds.push({ seconds: Math.round(this.buffer.duration * 100) / 100, channels: this.buffer.numberOfChannels });
    return start.apply(this, args);
  };
};

/**
 * A voice test's world: the service, the interface built against it and served, and a browser
 * whose fake microphone plays a speech-like file. `close` takes down whatever was started.
 */
export async function startVoiceEnv({ port } = {}) {
  const env = { svc: null, web: null, browser: null, uiDir: null, wavFile: null };
  env.close = async () => {
    await env.browser?.close();
    await env.web?.close();
    await env.svc?.stop();
    if (env.uiDir) rmSync(env.uiDir, { recursive: true, force: true });
    if (env.wavFile) rmSync(dirname(env.wavFile), { recursive: true, force: true });
  };
  try {
    env.svc = await restartableService({ port });
    env.uiDir = buildUi(env.svc.origin);
    env.web = await serveStatic(env.uiDir);
    env.wavFile = speechLikeWav();
    env.browser = await launchWithMicFile(env.wavFile);
  } catch (err) {
    await env.close();
    throw err;
  }
  return env;
}
