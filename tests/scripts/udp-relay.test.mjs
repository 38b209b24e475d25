// The latency benchmark's lossy link: the link model's numbers without sockets, then the UDP relay
// between real client sockets on 127.0.0.1 and an echoing "SFU" on 127.0.0.1, through 127.0.0.2.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import dgram from 'node:dgram';
import { performance } from 'node:perf_hooks';
import { checkLink, createLane, createRng, deriveSeed, describeLink, parseLink } from '../../scripts/latency/link-model.mjs';
import { DepartureQueue } from '../../scripts/latency/departure-queue.mjs';
import { summarise } from '../../scripts/latency/figures.mjs';
import { flowKey, startUdpRelay } from '../../scripts/latency/udp-relay.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const sorted = (xs) => [...xs].sort((a, b) => a - b);
const pct = (xs, p) => sorted(xs)[Math.min(xs.length - 1, Math.ceil((p / 100) * xs.length) - 1)];
const mean = (xs) => xs.reduce((a, b) => a + b, 0) / xs.length;

/** Departures of `n` packets arriving every `spacingMs`, with their arrival times. */
function run(settings, { n = 10_000, spacingMs = 1, seed = 7 } = {}) {
  const lane = createLane(settings, createRng(seed));
  const out = [];
  for (let i = 0; i < n; i++) out.push({ at: i * spacingMs, t: lane.depart(i * spacingMs) });
  return out;
}

// ---------------------------------------------------------------- link model

test('zero settings pass every packet through at once, without drawing', () => {
  const lane = createLane({ delayMs: 0, jitterMs: 0, lossPercent: 0 }, () => {
    throw new Error('no draw expected');
  });
  for (const now of [0, 0.25, 17, 17, 1e6]) assert.equal(lane.depart(now), now);
});

test('delay and jitter: bounds, spread and centre', () => {
  for (const reorder of [false, true]) {
    const got = run({ delayMs: 30, jitterMs: 5, lossPercent: 0, reorder });
    const d = got.map(({ at, t }) => t - at);
    assert.ok(Math.min(...d) >= 25 && Math.max(...d) <= 35, `reorder=${reorder}: ${Math.min(...d)}..${Math.max(...d)}`);
    // Uniform ±5 reaches near both ends and centres on the delay.
    assert.ok(Math.min(...d) < 25.5 && Math.max(...d) > 34.5, `reorder=${reorder}: spread ${Math.min(...d)}..${Math.max(...d)}`);
    assert.ok(Math.abs(pct(d, 50) - 30) < (reorder ? 0.3 : 2), `reorder=${reorder}: median ${pct(d, 50)}`);
  }
  // Without jitter every packet takes exactly the delay.
  for (const { at, t } of run({ delayMs: 12.5, jitterMs: 0, lossPercent: 0 }, { n: 100 })) assert.equal(t - at, 12.5);
  // Order-kept jitter holds a packet back, never forward: the spread of the independent draws is
  // uniform (its mean is the delay), the kept order only adds.
  const free = run({ delayMs: 30, jitterMs: 5, lossPercent: 0, reorder: true }).map(({ at, t }) => t - at);
  assert.ok(Math.abs(mean(free) - 30) < 0.2, `mean ${mean(free)}`);
  const sd = Math.sqrt(mean(free.map((x) => (x - 30) ** 2)));
  assert.ok(Math.abs(sd - 5 / Math.sqrt(3)) < 0.15, `standard deviation ${sd}`);
});

test('order is kept unless reorder is set', () => {
  const kept = run({ delayMs: 30, jitterMs: 5, lossPercent: 0 }, { spacingMs: 1 });
  for (let i = 1; i < kept.length; i++) assert.ok(kept[i].t >= kept[i - 1].t, `packet ${i} overtook`);
  const free = run({ delayMs: 30, jitterMs: 5, lossPercent: 0, reorder: true }, { spacingMs: 1 });
  const overtakes = free.filter((p, i) => i > 0 && p.t < free[i - 1].t).length;
  assert.ok(overtakes > 1000, `only ${overtakes} overtakes with reorder`);
});

test('loss rate over 10,000 packets with a fixed seed', () => {
  for (const [loss, lo, hi] of [
    [0, 0, 0],
    [1, 0.007, 0.013],
    [10, 0.09, 0.11],
    [50, 0.48, 0.52],
    [100, 1, 1],
  ]) {
    const got = run({ delayMs: 30, jitterMs: 5, lossPercent: loss });
    const rate = got.filter((p) => p.t === -1).length / got.length;
    assert.ok(rate >= lo && rate <= hi, `loss ${loss} %: rate ${rate}`);
    // What is not lost still takes its delay.
    assert.ok(got.every((p) => p.t === -1 || (p.t >= p.at + 25 && p.t <= p.at + 35)));
  }
});

test('runs repeat with a seed and differ between seeds', () => {
  const s = { delayMs: 30, jitterMs: 5, lossPercent: 1, reorder: true };
  const a = run(s, { n: 500, seed: 42 }).map((p) => p.t);
  assert.deepEqual(run(s, { n: 500, seed: 42 }).map((p) => p.t), a);
  assert.notDeepEqual(run(s, { n: 500, seed: 43 }).map((p) => p.t), a);
  // Lanes of one relay draw different streams.
  const seeds = new Set();
  for (let port = 40000; port < 40010; port++) for (let n = 0; n < 3; n++) for (const dir of [0, 1]) seeds.add(deriveSeed(1, port, n, dir));
  assert.equal(seeds.size, 60);
  const r = createRng(5);
  const draws = Array.from({ length: 1000 }, r);
  assert.ok(draws.every((x) => x >= 0 && x < 1));
});

test('link settings from the flag', () => {
  const ok = [
    ['delay=30,jitter=5,loss=1', { delayMs: 30, jitterMs: 5, lossPercent: 1, reorder: false }],
    [' delay=30 , loss=0.5 ', { delayMs: 30, jitterMs: 0, lossPercent: 0.5, reorder: false }],
    ['delay=10,jitter=10,reorder', { delayMs: 10, jitterMs: 10, lossPercent: 0, reorder: true }],
    ['loss=100', { delayMs: 0, jitterMs: 0, lossPercent: 100, reorder: false }],
  ];
  for (const [text, want] of ok) assert.deepEqual(parseLink(text), want, text);
  const bad = [
    ['', /needs settings/],
    ['delay', /delay needs a number/],
    ['delay=', /delay needs a number/],
    ['delay=-3', /delay needs a number/],
    ['delay=3ms', /delay needs a number/],
    ['delay=1=2', /delay needs a number/],
    ['latency=30', /unknown link setting "latency"/],
    ['__proto__=1', /unknown link setting/],
    ['delay=30,delay=40', /given twice/],
    ['delay=5,jitter=6', /must not exceed its delay/],
    ['loss=101', /loss must be a number from 0 to 100/],
    ['delay=20000', /delay must be a number from 0 to 10000/],
    ['reorder=1', /reorder takes no value/],
  ];
  for (const [text, err] of bad) assert.throws(() => parseLink(text), err, text);
  assert.throws(() => checkLink({ delayMs: NaN }), /delay must be a number/);
  assert.throws(() => checkLink({ reorder: 'yes' }), /reorder must be true or false/);
  assert.equal(describeLink(parseLink('delay=30,jitter=5,loss=1')), 'link: 30 ms ± 5 ms, 1 % loss');
  assert.equal(describeLink(parseLink('delay=12.5,loss=0.25,reorder')), 'link: 12.5 ms ± 0 ms, 0.25 % loss, reordering');
  assert.equal(describeLink(null), 'link: loopback, no relay');
});

test('the departure queue hands out packets earliest first, ties in arrival order', () => {
  const q = new DepartureQueue();
  const rng = createRng(3);
  const pushed = [];
  for (let i = 0; i < 2000; i++) {
    const t = Math.floor(rng() * 200); // many ties
    pushed.push({ t, i });
    q.push(t, i, t % 2 ? 'a' : 'b');
    if (i % 7 === 0) {
      // Interleaved pops keep the heap honest.
      const want = pushed.sort((x, y) => x.t - y.t || x.i - y.i).shift();
      assert.equal(q.peekTime(), want.t);
      assert.equal(q.peekItem(), want.i);
      assert.equal(q.peekLane(), want.t % 2 ? 'a' : 'b');
      q.pop();
    }
  }
  const rest = [];
  while (q.size) {
    rest.push([q.peekTime(), q.peekItem()]);
    q.pop();
  }
  assert.deepEqual(rest, pushed.sort((x, y) => x.t - y.t || x.i - y.i).map((p) => [p.t, p.i]));
  assert.equal(q.peekTime(), Infinity);
});

test('flow keys tell every client address and port apart', () => {
  const keys = new Set();
  for (const a of ['127.0.0.1', '127.0.0.10', '127.0.1.0', '192.0.2.2', '255.255.255.255', '0.0.0.0']) {
    for (const p of [0, 1, 5000, 65535]) keys.add(flowKey(a, p));
  }
  assert.equal(keys.size, 24);
  assert.equal(flowKey('255.255.255.255', 65535), 2 ** 48 - 1);
});

// ---------------------------------------------------------------- the relay on real sockets

const bind = (address, port = 0) =>
  new Promise((resolve, reject) => {
    const s = dgram.createSocket('udp4');
    s.once('error', (err) => {
      s.close();
      reject(err);
    });
    s.bind({ address, port }, () => resolve(s));
  });
const closeAll = (socks) => Promise.all(socks.map((s) => new Promise((r) => s.close(r))));

/**
 * A relay over `count` ports with an echoing "SFU" on 127.0.0.1 at each: it answers every datagram
 * to where it came from, with the port it heard on and the sender in front.
 */
async function rig(count, link = {}) {
  for (let attempt = 0; ; attempt++) {
    const minPort = 21000 + Math.floor(Math.random() * 9000);
    const maxPort = minPort + count - 1;
    const sfu = [];
    try {
      for (let p = minPort; p <= maxPort; p++) sfu.push(await bind('127.0.0.1', p));
      const relay = await startUdpRelay({ minPort, maxPort, seed: 11, ...link });
      const heard = [];
      for (const s of sfu) {
        const port = s.address().port;
        s.on('message', (buf, rinfo) => {
          heard.push({ port, from: rinfo, text: buf.toString() });
          s.send(Buffer.concat([Buffer.from(`${port}|${rinfo.address}:${rinfo.port}|`), buf]), rinfo.port, rinfo.address);
        });
      }
      return {
        relay,
        minPort,
        maxPort,
        sfu,
        heard,
        async close() {
          await relay.close();
          await closeAll(sfu);
        },
      };
    } catch (err) {
      await closeAll(sfu);
      if (attempt > 20 || !/EADDRINUSE/.test(err.code ?? err.message)) throw err;
    }
  }
}

/** A client socket that collects what it receives. */
async function client() {
  const s = await bind('127.0.0.1');
  const got = [];
  let wake = null;
  s.on('message', (buf, rinfo) => {
    got.push({ at: performance.now(), text: buf.toString(), from: rinfo });
    wake?.();
  });
  /** Resolves at the next datagram, or after `ms`. */
  const next = (ms = 2000) =>
    new Promise((resolve) => {
      const timer = setTimeout(resolve, ms);
      wake = () => {
        clearTimeout(timer);
        wake = null;
        resolve();
      };
    });
  return { s, got, next, send: (text, port, host = '127.0.0.2') => s.send(text, port, host) };
}

async function until(fn, ms = 3000) {
  const end = Date.now() + ms;
  while (!fn()) {
    if (Date.now() > end) throw new Error('timed out');
    await sleep(5);
  }
}

test('datagrams go both ways; replies come from the relay\'s own port; each client and port is its own pair', async () => {
  const r = await rig(2);
  const a = await client();
  const b = await client();
  try {
    const [p0, p1] = [r.minPort, r.maxPort];
    a.send('a0', p0);
    a.send('a1', p1);
    b.send('b0', p0);
    await until(() => a.got.length === 2 && b.got.length === 1);
    for (const m of [...a.got, ...b.got]) {
      const [port] = m.text.split('|');
      assert.equal(m.from.address, '127.0.0.2');
      assert.equal(m.from.port, Number(port), 'the reply comes from the port the client wrote to');
    }
    assert.deepEqual(a.got.map((m) => m.text.split('|').at(-1)).sort(), ['a0', 'a1']);
    // The SFU hears the relay (target side), never the clients' own sockets, one socket per pair.
    const senders = r.heard.map((h) => `${h.from.address}:${h.from.port}`);
    assert.ok(r.heard.every((h) => h.from.address === '127.0.0.1'));
    assert.equal(new Set(senders).size, 3);
    assert.ok(!senders.includes(`127.0.0.1:${a.s.address().port}`) && !senders.includes(`127.0.0.1:${b.s.address().port}`));
    // The same pair keeps its socket.
    a.send('a0 again', p0);
    await until(() => a.got.length === 3);
    assert.equal(`${r.heard.at(-1).from.port}`, senders[r.heard.findIndex((h) => h.text === 'a0')].split(':')[1]);
    const st = r.relay.stats();
    assert.equal(st.flows, 3);
    assert.equal(st.flowsOpened, 3);
    assert.deepEqual([st.up.in, st.up.out, st.up.dropped, st.down.in, st.down.out], [4, 4, 0, 4, 4]);
  } finally {
    await closeAll([a.s, b.s]);
    await r.close();
  }
});

test('a pair\'s socket takes datagrams only from the SFU port it serves', async () => {
  const r = await rig(2);
  const a = await client();
  const stray = await bind('127.0.0.1');
  try {
    a.send('hello', r.minPort);
    await until(() => a.got.length === 1);
    const relaySide = r.heard[0].from.port;
    // Another local socket, and the SFU's other port, write to the pair's socket.
    stray.send('spoof', relaySide, '127.0.0.1');
    r.sfu[1].send('wrong port', relaySide, '127.0.0.1');
    await until(() => r.relay.stats().down.foreign === 2);
    await sleep(50);
    assert.equal(a.got.length, 1);
    assert.equal(r.relay.stats().down.in, 1);
  } finally {
    await closeAll([a.s, stray]);
    await r.close();
  }
});

/** Round trips of `n` numbered datagrams sent every `spacingMs` to `port` at `host`. */
async function roundTrips(c, port, host, n, spacingMs) {
  const sentAt = [];
  c.got.length = 0;
  for (let i = 0; i < n; i++) {
    const answered = spacingMs ? null : c.next();
    sentAt.push(performance.now());
    c.send(`#${i}`, port, host);
    await (answered ?? sleep(spacingMs));
  }
  await sleep(200);
  const order = c.got.map((m) => Number(m.text.split('#').at(-1)));
  return { rtt: c.got.map((m, k) => m.at - sentAt[order[k]]), order };
}

test('with zero settings the relay adds little delay (measured)', async (t) => {
  const r = await rig(1);
  const c = await client();
  try {
    const direct = await roundTrips(c, r.minPort, '127.0.0.1', 400, 0);
    const relayed = await roundTrips(c, r.minPort, '127.0.0.2', 400, 0);
    assert.equal(relayed.rtt.length, 400);
    const extra50 = pct(relayed.rtt, 50) - pct(direct.rtt, 50);
    const extra95 = pct(relayed.rtt, 95) - pct(direct.rtt, 95);
    t.diagnostic(`round trip direct p50/p95 ${pct(direct.rtt, 50).toFixed(3)}/${pct(direct.rtt, 95).toFixed(3)} ms, relayed ${pct(relayed.rtt, 50).toFixed(3)}/${pct(relayed.rtt, 95).toFixed(3)} ms`);
    t.diagnostic(`relay's extra round trip (two crossings) p50 ${extra50.toFixed(3)} ms, p95 ${extra95.toFixed(3)} ms`);
    // Loose on a shared machine; a timer turn per packet would show as a millisecond or more.
    assert.ok(extra50 < 0.8, `extra p50 ${extra50}`);
    const st = r.relay.stats();
    assert.equal(st.up.queued + st.down.queued, 0);
    assert.equal(st.up.lateP95Ms, 0, 'nothing waited for a timer');
  } finally {
    await closeAll([c.s]);
    await r.close();
  }
});

test('delay and jitter on the wire: round trip about twice the link, order kept unless asked', async (t) => {
  for (const reorder of [false, true]) {
    const r = await rig(1, { delayMs: 30, jitterMs: 5, reorder });
    const c = await client();
    try {
      const direct = await roundTrips(c, r.minPort, '127.0.0.1', 20, 0);
      const { rtt, order } = await roundTrips(c, r.minPort, '127.0.0.2', 150, 10);
      assert.equal(rtt.length, 150);
      const base = pct(direct.rtt, 50);
      const extra = rtt.map((x) => x - base);
      t.diagnostic(`reorder=${reorder}: extra round trip min ${Math.min(...extra).toFixed(1)}, p50 ${pct(extra, 50).toFixed(1)}, p95 ${pct(extra, 95).toFixed(1)}, max ${Math.max(...extra).toFixed(1)} ms`);
      // Two crossings of 30 ± 5 ms: 50..70 ms, centred on 60 (timers only add).
      assert.ok(Math.min(...extra) >= 49, `min ${Math.min(...extra)}`);
      assert.ok(pct(extra, 50) >= 57 && pct(extra, 50) <= 66, `p50 ${pct(extra, 50)}`);
      assert.ok(pct(extra, 95) <= 80, `p95 ${pct(extra, 95)}`);
      const overtakes = order.filter((x, i) => i > 0 && x < order[i - 1]).length;
      if (reorder) assert.ok(overtakes > 0, 'jitter of ±5 ms each way at 10 ms spacing reorders some packets');
      else assert.equal(overtakes, 0);
      const st = r.relay.stats();
      t.diagnostic(`timer lateness p50/p95 up ${st.up.lateP50Ms}/${st.up.lateP95Ms} ms, down ${st.down.lateP50Ms}/${st.down.lateP95Ms} ms`);
    } finally {
      await closeAll([c.s]);
      await r.close();
    }
  }
});

test('loss on the wire matches the setting in each direction and the counts add up', async () => {
  const r = await rig(1, { lossPercent: 10 });
  const c = await client();
  try {
    const n = 3000;
    for (let i = 0; i < n; i++) {
      c.send(`#${i}`, r.minPort);
      if (i % 25 === 24) await sleep(1);
    }
    await until(() => {
      const s = r.relay.stats();
      return s.up.in === n && c.got.length === s.down.out && r.heard.length === s.up.out;
    });
    await sleep(100);
    const s = r.relay.stats();
    assert.equal(s.up.in, n);
    assert.equal(s.up.out + s.up.dropped, n);
    assert.equal(r.heard.length, s.up.out, 'the SFU got what the relay let through');
    assert.equal(s.down.in, s.up.out, 'every echo reached the relay');
    assert.equal(s.down.out + s.down.dropped, s.down.in);
    assert.equal(c.got.length, s.down.out);
    for (const d of [s.up, s.down]) {
      const rate = d.dropped / d.in;
      assert.ok(rate > 0.08 && rate < 0.12, `loss ${rate}`);
    }
  } finally {
    await closeAll([c.s]);
    await r.close();
  }
});

test('close() discards what waits, stops relaying and frees every port', async () => {
  const r = await rig(3, { delayMs: 300 });
  const c = await client();
  try {
    c.send('late', r.minPort);
    await until(() => r.relay.stats().up.queued === 1);
    await r.relay.close();
    await r.relay.close(); // twice is harmless
    const s = r.relay.stats();
    assert.deepEqual([s.up.in, s.up.out, s.up.queued, s.up.discarded, s.flows], [1, 0, 0, 1, 0]);
    await sleep(400);
    assert.equal(r.heard.length, 0);
    const again = [];
    for (let p = r.minPort; p <= r.maxPort; p++) again.push(await bind('127.0.0.2', p));
    await closeAll(again);
  } finally {
    await closeAll([c.s]);
    await closeAll(r.sfu);
  }
});

test('a port already taken refuses the start and leaves nothing bound', async () => {
  const minPort = 31000 + Math.floor(Math.random() * 1000);
  const taken = await bind('127.0.0.2', minPort + 2);
  try {
    await assert.rejects(startUdpRelay({ minPort, maxPort: minPort + 4 }), new RegExp(`cannot listen on 127\\.0\\.0\\.2:${minPort + 2}: EADDRINUSE`));
    const free = [];
    for (const p of [minPort, minPort + 1, minPort + 3, minPort + 4]) free.push(await bind('127.0.0.2', p));
    await closeAll(free);
  } finally {
    await closeAll([taken]);
  }
});

test('options no relay can have are refused', async () => {
  const cases = [
    [{ minPort: 5000, maxPort: 4999 }, /minPort 5000 is above maxPort 4999/],
    [{ minPort: 0, maxPort: 10 }, /minPort must be a port number/],
    [{ minPort: 5000, maxPort: 70000 }, /maxPort must be a port number/],
    [{ minPort: 5000, maxPort: 7000 }, /at most 1000 ports/],
    [{ minPort: 5000, maxPort: 5001, listenHost: '127.0.0.1' }, /must differ/],
    [{ minPort: 5000, maxPort: 5001, listenHost: 'localhost' }, /listenHost must be an IPv4 address/],
    [{ minPort: 5000, maxPort: 5001, targetHost: '127.0.0.300' }, /targetHost must be an IPv4 address/],
    [{ minPort: 5000, maxPort: 5001, delayMs: -1 }, /delay must be a number/],
    [{ minPort: 5000, maxPort: 5001, delayMs: 5, jitterMs: 6 }, /must not exceed its delay/],
    [{ minPort: 5000, maxPort: 5001, lossPercent: 120 }, /loss must be a number from 0 to 100/],
    [{ minPort: 5000, maxPort: 5001, seed: 1.5 }, /seed must be a whole number/],
    [{ minPort: 5000, maxPort: 5001, maxFlows: 0 }, /maxFlows/],
  ];
  for (const [opts, err] of cases) await assert.rejects(startUdpRelay(opts), err, JSON.stringify(opts));
});

test('pairs beyond maxFlows are refused, and idle pairs go', async () => {
  const r = await rig(1, { maxFlows: 1, idleMs: 150 });
  const a = await client();
  const b = await client();
  try {
    a.send('a', r.minPort);
    await until(() => a.got.length === 1);
    b.send('b', r.minPort);
    await until(() => r.relay.stats().refused === 1);
    assert.equal(b.got.length, 0);
    await until(() => r.relay.stats().flows === 0, 2000);
    assert.equal(r.relay.stats().expired, 1);
    // Its place is free again.
    b.send('b again', r.minPort);
    await until(() => b.got.length === 1);
    assert.equal(r.relay.stats().flowsOpened, 2);
  } finally {
    await closeAll([a.s, b.s]);
    await r.close();
  }
});

test('the figures table names the link it was measured over', () => {
  const results = { baseline: [{ stages: { sent: [5], received: [40] }, jitterBufferMs: 20, contexts: {} }] };
  assert.match(summarise(results, 30, describeLink(parseLink('delay=30,jitter=5,loss=1')))[0], /^link: 30 ms ± 5 ms, 1 % loss; ms, from the raw microphone onset/);
  assert.match(summarise(results, 30)[0], /^ms, from the raw microphone onset/);
});
