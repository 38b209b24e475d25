#!/usr/bin/env node
// Mouth-to-ear latency through the SFU on loopback: what the program adds to plain WebRTC.
//
// A fake microphone plays a train of short tone bursts. Each onset is timed on the talker's raw
// microphone track, on the track it sends, on the listener's received track and, in the program,
// at the playback mixer's output (the limiter, in the mixer's own context): what the user hears.
// Every onset's sample is mapped to wall-clock time with AudioContext.getOutputTimestamp(), so the
// differences are real delays on one machine clock.
//
// Variants, interleaved launch by launch (order alternating); after a program variant, "+frames" or
// "+worklet" picks its capture path, "+hint=S" its contexts' latency hint and "+playout=MS" the
// jitter-buffer target of its receivers (e.g. --variants baseline,chromium+worklet,chromium+frames+hint=0):
//   baseline       plain mediasoup-client pages: microphone → producer, consumer → <audio>
//   chromium       the program in Debian's Chromium, talker and listener
//   host-listener  the listener inside the desktop host (Qt WebEngine), talker in Chromium
//   host-talker    the talker inside the desktop host, listener in Chromium
//   baseline-host-listener, baseline-host-talker
//                  the plain pages with that side inside the host's engine (zefra-latency-host: the
//                  same shell and Chromium 102 around the plain page), the baseline of the host variants
// The host variants need build/src/host/zefra carrying the current interface (scripts/build-ui.sh
// && scripts/build-host.sh) and the service port 8787 free.
//
//   node scripts/voice-latency.mjs [--launches 3] [--clicks 20] [--variants baseline,chromium,...]
//       [--capture worklet|frames] [--playout-ms N] [--latency-hint interactive|S]
//       [--link delay=MS,jitter=MS,loss=PERCENT[,reorder]] [--seed N]
// --capture picks the program's capture path; --playout-ms sets every receiver's jitter-buffer
// target (ms) in the pages; --latency-hint overrides the hint of the program's audio contexts.
// --link puts a slow, lossy link between every user and the SFU (this kernel has no netem): a UDP
// relay (latency/udp-relay.mjs) on 127.0.0.2 over a 100-port media range, which the service then
// announces. Each direction gets the delay, a uniform ±jitter (order kept unless "reorder") and an
// independent per-packet loss, drawn from --seed (default 1) so a run can be repeated. The plain
// pages and the program cross the same relay; its counts print at the end.
import { existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { tmpdir } from 'node:os';
import { spawnSync } from 'node:child_process';
import { buildDir, HOST_SERVICE_PORT, launchHost, portFree, repoRoot } from '../tests/lib/host.mjs';
import { browserEnterRoom, hostJoinRoom, serviceCall, signInHost } from '../tests/lib/host-session.mjs';
import { sleep, until } from '../tests/lib/wait.mjs';
import { buildUi, SEED_CAPTURE_ENGINE, serveStatic, SETTINGS_VERSION, signIn } from '../tests/lib/ui-env.mjs';
import { launchWithMicFile, restartableService, wav } from '../tests/voice/voice-env.mjs';
import { latencyProbe } from './latency/probe.mjs';
import { buildBaseline } from './latency/build-baseline.mjs';
import { matchOnsets, percentile, summarise } from './latency/figures.mjs';
import { describeLink, parseLink } from './latency/link-model.mjs';
import { startUdpRelay } from './latency/udp-relay.mjs';

const args = process.argv.slice(2);
const opt = (name, dflt) => {
  const i = args.indexOf(`--${name}`);
  return i >= 0 ? args[i + 1] : dflt;
};
const LAUNCHES = Number(opt('launches', 3));
const WANT = Number(opt('clicks', 20));
const CAPTURE = opt('capture', null);
const PLAYOUT_MS = opt('playout-ms', null);
const HINT = opt('latency-hint', null);
const parseHint = (h) => (h === null ? null : Number.isNaN(Number(h)) ? h : Number(h));
const hintValue = parseHint(HINT);
const ALL_VARIANTS = ['baseline', 'chromium', 'baseline-host-listener', 'host-listener', 'baseline-host-talker', 'host-talker'];
const usesHost = (v) => v.includes('host');
let variants = opt('variants', ALL_VARIANTS.join(',')).split(',');
let link = null;
let seed = 1;
try {
  if (args.includes('--link')) link = parseLink(opt('link'));
  const seedText = opt('seed', '1');
  if (!/^\d{1,9}$/.test(seedText)) throw new Error(`--seed must be a whole number, got "${seedText}"`);
  seed = Number(seedText);
} catch (err) {
  console.error(err.message);
  process.exit(2);
}
const PERIOD_S = 0.7;
const BURST_S = 0.03;
const LOOKAHEAD_MS = 30;

// The host keeps its session in the Secret Service: run inside a private one.
if (!process.env.ZEFRA_LATENCY_WRAPPED && variants.some(usesHost)) {
  const r = spawnSync(join(repoRoot, 'scripts/with-secret-service.sh'), [process.execPath, ...process.argv.slice(1)], {
    stdio: 'inherit',
    env: { ...process.env, ZEFRA_LATENCY_WRAPPED: '1' },
  });
  process.exit(r.status ?? 1);
}

/** Bursts long enough to open the gate (two 10 ms ticks above the threshold). */
function burstTrainWav(seconds = 20, rate = 48000) {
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

const LATENCY_HINT = (hint) => {
  if (hint !== null) window.__latencyHint = hint;
};
// Jitter-buffer target on every receiver the page makes.
const PLAYOUT = (ms) => {
  if (ms === null) return;
  const orig = RTCPeerConnection.prototype.getReceivers;
  const apply = (r) => {
    if ('jitterBufferTarget' in r) r.jitterBufferTarget = ms;
    else r.playoutDelayHint = ms / 1000;
  };
  setInterval(() => {
    for (const pc of window.__pcs ?? []) orig.call(pc).forEach(apply);
  }, 200);
};

/** One participant page, in Chromium (Playwright) or in the host (DevTools). */
function chromiumPage(page) {
  return { evaluate: (expr) => page.evaluate(expr), engine: 'chromium' };
}
function hostPage(hp) {
  return { evaluate: (expr) => hp.evaluate(expr), engine: 'host' };
}

async function newChromiumUser(browser, web, name, { capture, hint, playout }) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  await page.addInitScript(latencyProbe);
  await page.addInitScript(SEED_CAPTURE_ENGINE, [capture, SETTINGS_VERSION]);
  await page.addInitScript(LATENCY_HINT, hint);
  await page.addInitScript(PLAYOUT, playout);
  await page.goto(`${web.origin}/`);
  await signIn(page, name);
  const token = await page.evaluate(() => localStorage.getItem('zefra-auth-token-web'));
  return { page, token, context };
}

async function newHostUser(wavFile, name, { capture, hint, playout }, { binary = 'src/host/zefra', signsIn = true } = {}) {
  const host = await launchHost({
    binary,
    env: { QTWEBENGINE_CHROMIUM_FLAGS: `--disable-gpu --use-fake-device-for-media-stream --use-file-for-fake-audio-capture=${wavFile}` },
  });
  const hp = host.page;
  await hp.send('Page.enable');
  const seed = (fn, arg) => `(${fn})(${JSON.stringify(arg)});`;
  await hp.send('Page.addScriptToEvaluateOnNewDocument', {
    source: `(${latencyProbe})();${seed(SEED_CAPTURE_ENGINE, [capture, SETTINGS_VERSION])}${seed(LATENCY_HINT, hint)}${seed(PLAYOUT, playout)}`,
  });
  if (!signsIn) return { host, hp };
  const token = await signInHost(host, name);
  return { host, hp, token };
}

async function oneLaunch(name, ctx) {
  const { svc, web, browser, wavFile } = ctx;
  // "chromium+frames+hint=0": a variant with its own capture path, latency hint or playout target.
  const [variant, ...mods] = name.split('+');
  const capture = mods.find((m) => m === 'frames' || m === 'worklet') ?? CAPTURE;
  const hintMod = mods.find((m) => m.startsWith('hint='));
  const hint = hintMod ? parseHint(hintMod.slice(5)) : hintValue;
  const playoutMod = mods.find((m) => m.startsWith('playout='));
  const playout = playoutMod ? Number(playoutMod.slice(8)) : PLAYOUT_MS === null ? null : Number(PLAYOUT_MS);
  const opts = { capture, hint, playout };
  const tag = `${Date.now() % 1e6}`;
  const cleanups = [];
  try {
    const plain = variant.startsWith('baseline');
    const hostRole = variant.endsWith('host-listener') ? 'listener' : variant.endsWith('host-talker') ? 'talker' : null;
    const users = {};
    for (const role of ['talker', 'listener']) {
      const userName = `${role}${tag}`;
      if (role === hostRole && plain) {
        // The plain page has no sign-in of its own: the account is made through the interface.
        const signedUp = await newChromiumUser(browser, web, userName, opts);
        await signedUp.context.close();
        const u = await newHostUser(wavFile, userName, opts, { binary: 'src/host/zefra-latency-host', signsIn: false });
        cleanups.push(() => u.host.stop());
        users[role] = { ...u, token: signedUp.token, p: hostPage(u.hp) };
      } else if (role === hostRole) {
        const u = await newHostUser(wavFile, userName, opts);
        // The session lives in the shared keyring: the next host launch must start signed out.
        cleanups.push(async () => {
          await u.hp.evaluate(`window.__ZEFRA_HOST__.invoke('auth_token_clear')`).catch(() => {});
          await u.host.stop();
        });
        users[role] = { ...u, p: hostPage(u.hp) };
      } else {
        const u = await newChromiumUser(browser, web, userName, opts);
        cleanups.push(() => u.context.close());
        users[role] = { ...u, p: chromiumPage(u.page) };
      }
    }
    const channel = await serviceCall(svc.origin, users.talker.token, '/api/channels', 'POST', { name: 'Latencia' });
    const room = await serviceCall(svc.origin, users.talker.token, `/api/channels/${channel.id}/rooms`, 'POST', { name: 'Sala', parentId: null });
    await serviceCall(svc.origin, users.listener.token, '/api/channels/join', 'POST', { invite_code: channel.invite_code });

    for (const role of ['listener', 'talker']) {
      const u = users[role];
      if (plain) {
        const hash = new URLSearchParams({ api: svc.origin, token: u.token, room: room.id, role });
        // A query makes it a new document: the page reads its fragment once, when it loads.
        if (u.hp) await u.hp.send('Page.navigate', { url: `zefra://app/index.html?run=${tag}#${hash}` });
        else await u.page.goto(`${web.origin}/latency-baseline.html#${hash}`);
        const ready = role === 'talker' ? `window.__baseline === 'sending'` : `window.__baseline === 'waiting' || window.__baseline === 'receiving'`;
        await until(() => u.p.evaluate(`${ready} || String(window.__baseline).startsWith('error')`).catch(() => false), 20000);
        const s = await u.p.evaluate(`String(window.__baseline)`);
        if (s.startsWith('error')) throw new Error(`baseline ${role}: ${s}`);
      } else if (u.hp) {
        await hostJoinRoom(u.hp, channel.id, 'Sala');
        if (role === 'listener') await u.hp.evaluate(`document.querySelector('[data-voice-mic]').click()`);
      } else {
        await browserEnterRoom(u.page, channel.id, 'Sala');
        // Only the talker sends; the listener's own copy of the file stays home.
        if (role === 'listener') await u.page.locator('[data-voice-mic]').click();
      }
    }
    const { talker, listener } = users;
    await until(() => talker.p.evaluate(`!!window.__live.raw() && !!window.__live.sent()`).catch(() => false), 20000);
    await until(() => listener.p.evaluate(`!!window.__live.received()`).catch(() => false), 20000);
    await sleep(1500);
    await talker.p.evaluate(`window.__watchTrack(window.__live.raw(), 'raw')`);
    await talker.p.evaluate(`window.__watchTrack(window.__live.sent(), 'sent')`);
    await listener.p.evaluate(`window.__watchTrack(window.__live.received(), 'received')`);
    const program = !plain;
    if (program) await listener.p.evaluate(`window.__watchNode(window.__limiter, 'mixer')`);

    const deadline = Date.now() + (WANT + 10) * PERIOD_S * 1000;
    let stages = null;
    while (Date.now() < deadline) {
      await sleep(1000);
      const [mine, theirs] = await Promise.all([talker.p.evaluate(`window.__onsets`), listener.p.evaluate(`window.__onsets`)]);
      stages = {
        sent: matchOnsets(mine.raw, mine.sent),
        received: matchOnsets(mine.raw, theirs.received),
        ...(program ? { mixer: matchOnsets(mine.raw, theirs.mixer) } : {}),
      };
      if ((program ? stages.mixer : stages.received).length >= WANT) break;
    }
    const [talkerStats, listenerStats] = await Promise.all([talker.p.evaluate(`window.__latencyStats()`), listener.p.evaluate(`window.__latencyStats()`)]);
    return { stages, jitterBufferMs: listenerStats.jitterBufferMs, contexts: { talker: talkerStats.contexts, listener: listenerStats.contexts } };
  } finally {
    for (const c of cleanups.reverse()) await c().catch(() => {});
  }
}


// The host talks to the service it was built for: the development origin on its fixed port.
const hostReason = !existsSync(join(buildDir, 'src/host/zefra'))
  ? 'the host is not built'
  : !(await portFree(HOST_SERVICE_PORT))
    ? `port ${HOST_SERVICE_PORT} is in use`
    : null;
if (hostReason && variants.some(usesHost)) {
  console.log(`host variants skipped: ${hostReason}`);
  variants = variants.filter((v) => !usesHost(v));
}
// The plain page inside the host's engine: its own small host program, built when first asked for.
if (variants.some((v) => v.startsWith('baseline-host'))) {
  const r = spawnSync('cmake', ['--build', buildDir, '--target', 'zefra-latency-host'], { stdio: ['ignore', 'ignore', 'inherit'] });
  if (r.status !== 0) throw new Error('could not build zefra-latency-host');
}
let desktop = null;
if (variants.some(usesHost) && !process.env.DISPLAY) {
  const { startDesktop } = await import('../tests/lib/desktop.mjs');
  desktop = await startDesktop({ compositor: false });
  process.env.DISPLAY = desktop.display;
}

const RELAY_HOST = '127.0.0.2';
const RELAY_PORTS = 100;
/** The relay on a free 100-port range, clear of the service's default one (other runs may use it) and the companion ports. */
async function startLinkRelay() {
  for (let attempt = 0; ; attempt++) {
    const minPort = 45000 + 100 * Math.floor(Math.random() * 36);
    try {
      return await startUdpRelay({ listenHost: RELAY_HOST, targetHost: '127.0.0.1', minPort, maxPort: minPort + RELAY_PORTS - 1, ...link, seed });
    } catch (err) {
      if (attempt >= 20 || !/EADDRINUSE/.test(err.message)) throw err;
    }
  }
}
function relayReport(relay) {
  const s = relay.stats();
  const dir = (d) =>
    `${d.in} in, ${d.out} out, ${d.dropped} lost (${d.in ? ((100 * d.dropped) / d.in).toFixed(2) : '0'} %), ${d.queued + d.discarded} on the way at the end; ` +
    `timer lateness p50/p95 ${d.lateP50Ms ?? '—'}/${d.lateP95Ms ?? '—'} ms${d.sendErrors ? `, ${d.sendErrors} send errors` : ''}`;
  return [
    `relay ${RELAY_HOST}:${relay.minPort}-${relay.maxPort} → 127.0.0.1: ${s.flowsOpened} pairs, ${s.refused} refused, ${s.down.foreign} stray datagrams`,
    `  users → SFU: ${dir(s.up)}`,
    `  SFU → users: ${dir(s.down)}`,
  ];
}

// The service announces the relay's address, so every media packet crosses it.
const relay = link ? await startLinkRelay() : null;
if (relay) {
  Object.assign(process.env, {
    ZEFRA_RTC_ANNOUNCED_IP: RELAY_HOST,
    ZEFRA_RTC_LISTEN_IP: '127.0.0.1',
    ZEFRA_RTC_MIN_PORT: String(relay.minPort),
    ZEFRA_RTC_MAX_PORT: String(relay.maxPort),
  });
}
const svc = await restartableService(hostReason ? {} : { port: HOST_SERVICE_PORT });
const uiDir = buildUi(svc.origin);
buildBaseline(uiDir);
const web = await serveStatic(uiDir);
const wavFile = burstTrainWav();
const browser = await launchWithMicFile(wavFile, ['--headless=new']);
const results = Object.fromEntries(variants.map((v) => [v, []]));
try {
  console.log(`capture path: ${CAPTURE ?? 'default'}; jitter-buffer target: ${PLAYOUT_MS ?? 'default'}; latency hint: ${HINT ?? 'default'}; ${LAUNCHES} launches × ${variants.join(', ')}`);
  console.log(relay ? `${describeLink(link)}${link.reorder ? '' : ', order kept'}; seed ${seed}; relay on ${RELAY_HOST}:${relay.minPort}-${relay.maxPort}` : describeLink(null));
  for (let l = 0; l < LAUNCHES; l++) {
    const order = l % 2 ? [...variants].reverse() : variants;
    for (const v of order) {
      try {
        const r = await oneLaunch(v, { svc, web, browser, wavFile });
        results[v].push(r);
        const ear = r.stages.mixer ?? r.stages.received;
        const s = [...ear].sort((a, b) => a - b);
        console.log(`launch ${l + 1} ${v}: ${s.length} onsets, ear p50 ${percentile(s, 50)?.toFixed(1)} ms, jitter buffer ${r.jitterBufferMs?.toFixed(1)} ms`);
      } catch (err) {
        console.log(`launch ${l + 1} ${v}: failed: ${err.message.split('\n')[0]}`);
      }
    }
  }
  console.log('');
  for (const line of summarise(results, LOOKAHEAD_MS, describeLink(link))) console.log(line);
  if (relay) {
    console.log('');
    for (const line of relayReport(relay)) console.log(line);
    if (relay.stats().up.in === 0) console.log('the relay carried nothing: the media did not cross the link');
  }
} finally {
  await browser.close();
  await web.close();
  await svc.stop();
  await relay?.close();
  await desktop?.stop();
  rmSync(uiDir, { recursive: true, force: true });
  rmSync(dirname(wavFile), { recursive: true, force: true });
}
