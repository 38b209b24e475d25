// Pure figures of a soak run: a seeded random source, percentiles and least-squares slopes.

/** mulberry32: small, fast and the same sequence for the same seed on every machine. */
export function seededRandom(seed) {
  let a = seed >>> 0;
  const next = () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  return {
    next,
    int: (n) => Math.floor(next() * n),
    pick: (list) => list[Math.floor(next() * list.length)],
    shuffle(list) {
      const out = [...list];
      for (let i = out.length - 1; i > 0; i--) {
        const j = Math.floor(next() * (i + 1));
        [out[i], out[j]] = [out[j], out[i]];
      }
      return out;
    },
  };
}

/** Nearest-rank percentile (p in 0..100) of the numbers; null for none. */
export function percentile(values, p) {
  if (!values.length) return null;
  const sorted = [...values].sort((a, b) => a - b);
  const rank = Math.ceil((p / 100) * sorted.length);
  return sorted[Math.min(sorted.length - 1, Math.max(0, rank - 1))];
}

/** Least-squares slope of y over x, or null with fewer than two distinct x. */
export function slope(points) {
  const pts = points.filter((p) => Number.isFinite(p.x) && Number.isFinite(p.y));
  if (pts.length < 2) return null;
  const mx = pts.reduce((s, p) => s + p.x, 0) / pts.length;
  const my = pts.reduce((s, p) => s + p.y, 0) / pts.length;
  let num = 0;
  let den = 0;
  for (const p of pts) {
    num += (p.x - mx) * (p.y - my);
    den += (p.x - mx) ** 2;
  }
  return den === 0 ? null : num / den;
}

/**
 * Per-hour slopes of every numeric field of the samples taken at or after `warmupMs`; each
 * sample is `{ atMs, values: { name: number } }`.
 */
export function slopesPerHour(samples, warmupMs) {
  const later = samples.filter((s) => s.atMs >= warmupMs);
  const names = new Set(later.flatMap((s) => Object.keys(s.values)));
  const out = {};
  for (const name of names) {
    const k = slope(later.map((s) => ({ x: s.atMs / 3_600_000, y: s.values[name] })));
    out[name] = k;
  }
  return out;
}

/** The fault kinds in turn, one every `every` cycles (cycle numbers from 1). */
export function faultFor(cycle, every, kinds) {
  if (every < 1 || cycle % every !== 0) return null;
  return kinds[(cycle / every - 1) % kinds.length];
}

/** The recovery times' summary: count, p50, p95 and max, in ms. */
export function recoverySummary(times) {
  return { count: times.length, p50: percentile(times, 50), p95: percentile(times, 95), max: times.length ? Math.max(...times) : null };
}

/** Error lines of the service's JSON log text: level 50 (error) and above, in order. */
export function serviceErrorLines(logText) {
  const out = [];
  for (const line of logText.split('\n')) {
    if (!line.startsWith('{')) continue;
    try {
      const rec = JSON.parse(line);
      if (typeof rec.level === 'number' && rec.level >= 50) out.push(line);
    } catch {
      /* a partial line or not JSON */
    }
  }
  return out;
}
