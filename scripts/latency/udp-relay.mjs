// A user-space lossy link between WebRTC clients and the SFU, for a kernel without netem.
//
// The relay listens on listenHost (a second loopback address) on every port of the SFU's range.
// A datagram from a client to listenHost:P goes on to targetHost:P from a socket the relay keeps
// for that (client address, P) pair; what the SFU answers to that socket goes back to the client
// from listenHost:P. The SFU announces listenHost, so every media packet crosses the relay; its
// ICE-lite side takes the relay's socket as the peer (the binding requests carry the credentials).
// Each direction of each pair is a lane with its own delay, jitter and loss (link-model.mjs),
// drawn from a generator seeded by (seed, port, pair number on the port, direction).
//
// One heap and one timer for every waiting packet; a packet that may leave at once (no delay and
// nothing queued ahead of it in its lane) is sent from the receive handler itself.
import dgram from 'node:dgram';
import { performance } from 'node:perf_hooks';
import { checkLink, createLane, createRng, deriveSeed } from './link-model.mjs';
import { DepartureQueue } from './departure-queue.mjs';

const MAX_PORTS = 1000;
// A due packet may leave this much before its time instead of waiting for one more timer turn.
const EARLY_MS = 0.3;
// How late packets left their time, in 0.1 ms bins up to 100 ms.
const LATE_BINS = 1001;

const IPV4 = /^(\d{1,3})\.(\d{1,3})\.(\d{1,3})\.(\d{1,3})$/;
const isIpv4 = (s) => typeof s === 'string' && IPV4.test(s) && s.split('.').every((p) => Number(p) <= 255);

/** A client address and port as one number (48 bits fit a double exactly), read without allocating. */
export function flowKey(address, port) {
  let ip = 0;
  let part = 0;
  for (let i = 0; i < address.length; i++) {
    const c = address.charCodeAt(i);
    if (c === 46) {
      ip = ip * 256 + part;
      part = 0;
    } else part = part * 10 + (c - 48);
  }
  return (ip * 256 + part) * 65536 + port;
}

function direction() {
  const d = { in: 0, out: 0, dropped: 0, discarded: 0, queued: 0, sendErrors: 0, late: new Uint32Array(LATE_BINS) };
  d.onSent = (err) => {
    if (err) d.sendErrors += 1;
  };
  return d;
}

function latePercentile(hist, p) {
  let total = 0;
  for (const n of hist) total += n;
  if (!total) return null;
  const want = Math.ceil((p / 100) * total);
  let seen = 0;
  for (let i = 0; i < hist.length; i++) {
    seen += hist[i];
    if (seen >= want) return i / 10;
  }
  return (hist.length - 1) / 10;
}

function snapshot(d) {
  const { late, onSent: _onSent, ...counts } = d;
  return { ...counts, lateP50Ms: latePercentile(late, 50), lateP95Ms: latePercentile(late, 95) };
}

function checkOptions({ listenHost, targetHost, minPort, maxPort, maxFlows, idleMs }) {
  for (const [name, host] of [['listenHost', listenHost], ['targetHost', targetHost]]) {
    if (!isIpv4(host)) throw new Error(`udp relay: ${name} must be an IPv4 address, got ${JSON.stringify(host)}`);
  }
  if (listenHost === targetHost) throw new Error('udp relay: listenHost and targetHost must differ (the SFU holds the target ports)');
  for (const [name, p] of [['minPort', minPort], ['maxPort', maxPort]]) {
    if (!Number.isInteger(p) || p < 1 || p > 65535) throw new Error(`udp relay: ${name} must be a port number, got ${JSON.stringify(p)}`);
  }
  if (minPort > maxPort) throw new Error(`udp relay: minPort ${minPort} is above maxPort ${maxPort}`);
  if (maxPort - minPort + 1 > MAX_PORTS) throw new Error(`udp relay: at most ${MAX_PORTS} ports, got ${maxPort - minPort + 1}`);
  if (!Number.isInteger(maxFlows) || maxFlows < 1) throw new Error(`udp relay: maxFlows must be a whole number above 0, got ${JSON.stringify(maxFlows)}`);
  if (!(typeof idleMs === 'number' && idleMs > 0)) throw new Error(`udp relay: idleMs must be above 0, got ${JSON.stringify(idleMs)}`);
}

function bindSocket(address, port) {
  return new Promise((resolve, reject) => {
    const sock = dgram.createSocket('udp4');
    const failed = (err) => {
      sock.close();
      reject(err);
    };
    sock.once('error', failed);
    sock.bind({ address, port }, () => {
      sock.off('error', failed);
      resolve(sock);
    });
  });
}

const closeSocket = (sock) =>
  new Promise((resolve) => {
    try {
      sock.close(resolve);
    } catch {
      resolve(); // already closed
    }
  });

export async function startUdpRelay({
  listenHost = '127.0.0.2',
  targetHost = '127.0.0.1',
  minPort,
  maxPort,
  delayMs = 0,
  jitterMs = 0,
  lossPercent = 0,
  reorder = false,
  seed = 1,
  maxFlows = 512,
  idleMs = 60_000,
} = {}) {
  checkOptions({ listenHost, targetHost, minPort, maxPort, maxFlows, idleMs });
  const link = checkLink({ delayMs, jitterMs, lossPercent, reorder });
  if (!Number.isInteger(seed)) throw new Error(`udp relay: seed must be a whole number, got ${JSON.stringify(seed)}`);

  const up = direction();
  const down = direction();
  down.foreign = 0;
  const counts = { flowsOpened: 0, refused: 0, expired: 0 };
  const flows = new Map(); // port → Map(client key → flow)
  const opened = new Map(); // port → pairs opened on it so far
  let liveFlows = 0;
  let closed = false;

  const queue = new DepartureQueue();
  let timer = null;
  let armedAt = Infinity;

  function arm(t) {
    if (timer) clearTimeout(timer);
    armedAt = t;
    timer = setTimeout(flush, Math.max(0, t - performance.now()));
  }

  function flush() {
    timer = null;
    armedAt = Infinity;
    const now = performance.now();
    while (queue.size && queue.peekTime() <= now + EARLY_MS) {
      const t = queue.peekTime();
      const buf = queue.peekItem();
      const lane = queue.peekLane();
      queue.pop();
      lane.pending -= 1;
      lane.dir.queued -= 1;
      if (lane.flow.closed) {
        lane.dir.discarded += 1;
        continue;
      }
      lane.emit(buf);
      lane.dir.out += 1;
      lane.dir.late[Math.min(LATE_BINS - 1, Math.max(0, Math.round((now - t) * 10)))] += 1;
    }
    if (queue.size && !closed) arm(queue.peekTime());
  }

  function arrive(lane, buf) {
    const dir = lane.dir;
    dir.in += 1;
    const now = performance.now();
    const t = lane.model.depart(now);
    if (t < 0) {
      dir.dropped += 1;
      return;
    }
    if (t <= now && (lane.pending === 0 || link.reorder)) {
      lane.emit(buf);
      dir.out += 1;
      dir.late[0] += 1;
      return;
    }
    lane.pending += 1;
    dir.queued += 1;
    queue.push(t, buf, lane);
    if (t < armedAt) arm(t);
  }

  function openFlow(listenSock, port, clientAddress, clientPort, key) {
    if (liveFlows >= maxFlows) return null;
    const n = opened.get(port) ?? 0;
    opened.set(port, n + 1);
    const upstream = dgram.createSocket('udp4');
    const flow = { closed: false, lastSeen: performance.now(), upstream, port, key };
    flow.up = {
      flow,
      dir: up,
      pending: 0,
      model: createLane(link, createRng(deriveSeed(seed, port, n, 0))),
      emit: (buf) => upstream.send(buf, port, targetHost, up.onSent),
    };
    flow.down = {
      flow,
      dir: down,
      pending: 0,
      model: createLane(link, createRng(deriveSeed(seed, port, n, 1))),
      emit: (buf) => listenSock.send(buf, clientPort, clientAddress, down.onSent),
    };
    upstream.on('message', (buf, rinfo) => {
      // Only the SFU's own port speaks for this pair.
      if (rinfo.port !== port || rinfo.address !== targetHost) {
        down.foreign += 1;
        return;
      }
      flow.lastSeen = performance.now();
      arrive(flow.down, buf);
    });
    upstream.on('error', () => {
      up.sendErrors += 1;
    });
    // Sends made before the bind completes wait for it inside dgram.
    upstream.bind({ address: targetHost, port: 0 });
    flows.get(port).set(key, flow);
    liveFlows += 1;
    counts.flowsOpened += 1;
    return flow;
  }

  function closeFlow(flow) {
    if (flow.closed) return null;
    flow.closed = true;
    flows.get(flow.port).delete(flow.key);
    liveFlows -= 1;
    return closeSocket(flow.upstream);
  }

  const listeners = [];
  const ports = [];
  for (let p = minPort; p <= maxPort; p++) ports.push(p);
  const bound = await Promise.allSettled(ports.map((p) => bindSocket(listenHost, p)));
  const failedAt = bound.findIndex((r) => r.status === 'rejected');
  if (failedAt >= 0) {
    await Promise.all(bound.filter((r) => r.status === 'fulfilled').map((r) => closeSocket(r.value)));
    const err = bound[failedAt].reason;
    throw new Error(`udp relay: cannot listen on ${listenHost}:${ports[failedAt]}: ${err.code ?? err.message}`);
  }
  bound.forEach((r, i) => {
    const sock = r.value;
    const port = ports[i];
    const byClient = new Map();
    flows.set(port, byClient);
    sock.on('message', (buf, rinfo) => {
      const key = flowKey(rinfo.address, rinfo.port);
      const flow = byClient.get(key) ?? openFlow(sock, port, rinfo.address, rinfo.port, key);
      if (!flow) {
        counts.refused += 1;
        return;
      }
      flow.lastSeen = performance.now();
      arrive(flow.up, buf);
    });
    sock.on('error', () => {
      down.sendErrors += 1;
    });
    listeners.push(sock);
  });

  // Pairs nobody used for idleMs go (an ended call's transports), so a long run keeps few sockets.
  const sweep = setInterval(() => {
    const old = performance.now() - idleMs;
    for (const byClient of flows.values()) {
      for (const flow of [...byClient.values()]) {
        if (flow.lastSeen < old) {
          counts.expired += 1;
          closeFlow(flow);
        }
      }
    }
  }, Math.max(50, Math.min(15_000, idleMs / 4)));
  sweep.unref();

  return {
    link,
    listenHost,
    targetHost,
    minPort,
    maxPort,
    stats() {
      return { up: snapshot(up), down: snapshot(down), flows: liveFlows, ...counts };
    },
    async close() {
      if (closed) return;
      closed = true;
      clearInterval(sweep);
      if (timer) clearTimeout(timer);
      timer = null;
      up.discarded += up.queued;
      down.discarded += down.queued;
      up.queued = 0;
      down.queued = 0;
      queue.clear();
      const all = [];
      for (const byClient of flows.values()) for (const flow of [...byClient.values()]) all.push(closeFlow(flow));
      await Promise.all([...all, ...listeners.map(closeSocket)]);
    },
  };
}
