// A lossy, slow link as numbers: the settings, a seeded random generator and each packet's fate
// (dropped, or the time it leaves). No sockets and no clock here; the UDP relay feeds it.
//
// Jitter is uniform in ±jitter around the delay. By default a lane keeps its packets in order (a
// packet that drew a short delay waits for the one before it), as real paths mostly do: what a
// jitter buffer meets is spread, rarely reordering. `reorder` lets every packet leave at its own
// time. Loss is independent per packet.

const LIMITS = { delay: 10_000, jitter: 10_000, loss: 100 };
const KEYS = { delay: 'delayMs', jitter: 'jitterMs', loss: 'lossPercent' };

/** Throws on settings no link can have; answers them filled in. */
export function checkLink({ delayMs = 0, jitterMs = 0, lossPercent = 0, reorder = false } = {}) {
  for (const [key, field] of Object.entries(KEYS)) {
    const v = { delayMs, jitterMs, lossPercent }[field];
    if (typeof v !== 'number' || !Number.isFinite(v) || v < 0 || v > LIMITS[key]) {
      throw new Error(`link ${key} must be a number from 0 to ${LIMITS[key]}, got ${JSON.stringify(v)}`);
    }
  }
  if (typeof reorder !== 'boolean') throw new Error(`link reorder must be true or false, got ${JSON.stringify(reorder)}`);
  // A packet cannot leave before it came.
  if (jitterMs > delayMs) throw new Error(`link jitter (${jitterMs} ms) must not exceed its delay (${delayMs} ms)`);
  return { delayMs, jitterMs, lossPercent, reorder };
}

/** "delay=30,jitter=5,loss=1[,reorder]" → link settings; a clear error for anything else. */
export function parseLink(text) {
  if (typeof text !== 'string' || !text.trim()) throw new Error('--link needs settings, e.g. delay=30,jitter=5,loss=1');
  const out = {};
  for (const part of text.split(',').map((p) => p.trim()).filter(Boolean)) {
    const [key, value, ...extra] = part.split('=');
    if (key === 'reorder') {
      if (value !== undefined) throw new Error(`link setting reorder takes no value, got "${part}"`);
      out.reorder = true;
      continue;
    }
    if (!Object.hasOwn(KEYS, key)) throw new Error(`unknown link setting "${key}" (use delay, jitter, loss, reorder)`);
    if (value === undefined || extra.length || !/^\d+(\.\d+)?$/.test(value)) {
      throw new Error(`link setting ${key} needs a number, got "${part}"`);
    }
    if (Object.hasOwn(out, KEYS[key])) throw new Error(`link setting ${key} given twice`);
    out[KEYS[key]] = Number(value);
  }
  return checkLink(out);
}

const num = (v) => String(Number(v.toFixed(2)));

/** The line a figures table carries: "link: 30 ms ± 5 ms, 1 % loss". */
export function describeLink(link) {
  if (!link) return 'link: loopback, no relay';
  const { delayMs, jitterMs, lossPercent, reorder } = link;
  return `link: ${num(delayMs)} ms ± ${num(jitterMs)} ms, ${num(lossPercent)} % loss${reorder ? ', reordering' : ''}`;
}

/** Mixes numbers into one 32-bit seed, so each lane of a relay draws its own repeatable stream. */
export function deriveSeed(...parts) {
  let h = 0x811c9dc5;
  for (const p of parts) {
    h = Math.imul(h ^ (p >>> 0), 0x01000193) >>> 0;
    h = Math.imul(h ^ (h >>> 15), 0x2c1b3c6d) >>> 0;
  }
  return h;
}

/** mulberry32: small, fast and good enough for drawing delays and losses; [0, 1). */
export function createRng(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

/**
 * One direction of one flow. `depart(nowMs)` answers when the packet arriving now leaves, or -1
 * when the link loses it.
 */
export function createLane(settings, rng) {
  const { delayMs, jitterMs, lossPercent, reorder } = checkLink(settings);
  const lossP = lossPercent / 100;
  let last = -Infinity;
  return {
    depart(nowMs) {
      if (lossP > 0 && rng() < lossP) return -1;
      let t = nowMs + delayMs;
      if (jitterMs > 0) t += (rng() * 2 - 1) * jitterMs;
      if (!reorder) {
        if (t < last) t = last;
        last = t;
      }
      return t;
    },
  };
}
