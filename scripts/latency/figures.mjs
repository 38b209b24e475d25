// The latency benchmark's arithmetic: pairing onsets and summing up launches into one table.

/** Delay from each onset in `from` to the first onset in `to` within 400 ms after it. */
export function matchOnsets(from = [], to = []) {
  const out = [];
  for (const t of from) {
    const h = to.find((x) => x > t && x < t + 400);
    if (h !== undefined) out.push(h - t);
  }
  return out;
}

export function percentile(sorted, p) {
  if (!sorted.length) return undefined;
  const i = Math.min(sorted.length - 1, Math.max(0, Math.ceil((p / 100) * sorted.length) - 1));
  return sorted[i];
}

const median = (xs) => percentile([...xs].sort((a, b) => a - b), 50);
const fmt = (v) => (v === undefined || v === null || Number.isNaN(v) ? '—' : v.toFixed(1));

/** Median of the launches' p50 and the p95 over every onset of every launch. */
function stage(launches, key) {
  const per = launches.map((l) => l.stages?.[key]).filter((s) => s && s.length);
  if (!per.length) return null;
  const p50 = median(per.map((s) => percentile([...s].sort((a, b) => a - b), 50)));
  const all = per.flat().sort((a, b) => a - b);
  return { p50, p95: percentile(all, 95), n: all.length };
}

function contextFigure(launches, side, role) {
  const found = launches.flatMap((l) => (l.contexts?.[side] ?? []).filter((c) => c.role === role));
  if (!found.length) return '—';
  return `${fmt(median(found.map((c) => c.baseMs)))}/${fmt(median(found.map((c) => c.outputMs)))}`;
}

/**
 * Lines of a Markdown table: each variant's stages, buffers, contexts and the ratio to the baseline.
 * `linkLabel` says what link the media crossed ("link: 30 ms ± 5 ms, 1 % loss").
 */
export function summarise(results, lookaheadMs, linkLabel = null) {
  const ear = (launches) => stage(launches, 'mixer') ?? stage(launches, 'received');
  const base = results.baseline ? ear(results.baseline) : null;
  const lines = [
    `${linkLabel ? `${linkLabel}; ` : ''}ms, from the raw microphone onset; p50 = median of the launches' p50, p95 over all onsets`,
    '| variant | onsets | sent p50/p95 | received p50/p95 | mixer output p50/p95 | jitter buffer | capture ctx base/output | mixer ctx base/output | heard vs baseline |',
    '|---|---|---|---|---|---|---|---|---|',
  ];
  for (const [variant, launches] of Object.entries(results)) {
    if (!launches.length) {
      lines.push(`| ${variant} | no launch succeeded |||||||| `);
      continue;
    }
    const cell = (s) => (s ? `${fmt(s.p50)} / ${fmt(s.p95)}` : '—');
    const heard = ear(launches);
    const jitter = median(launches.map((l) => l.jitterBufferMs).filter((x) => typeof x === 'number'));
    const vs = base && heard && variant !== 'baseline' ? `${(heard.p50 / base.p50).toFixed(2)}× (+${fmt(heard.p50 - base.p50)})` : '';
    lines.push(
      `| ${variant} | ${heard?.n ?? 0} | ${cell(stage(launches, 'sent'))} | ${cell(stage(launches, 'received'))} | ${cell(stage(launches, 'mixer'))} | ${fmt(jitter)} | ${contextFigure(launches, 'talker', 'capture')} | ${contextFigure(launches, 'listener', 'mixer')} | ${vs} |`,
    );
  }
  lines.push('');
  lines.push(`The gate's lookahead is ${lookaheadMs} ms; the goal is at most ${lookaheadMs + 10} ms over the baseline at the mixer output.`);
  const shares = engineShares(results, lookaheadMs + 10);
  if (shares.length) lines.push('', ...shares);
  return lines;
}

/** Each program variant against the plain path in the same engine: [program, plain, engine]. */
export const SAME_ENGINE_PAIRS = [
  ['chromium', 'baseline', 'Chromium'],
  ['host-listener', 'baseline-host-listener', 'Chromium 102 (listener in the host)'],
  ['host-talker', 'baseline-host-talker', 'Chromium 102 (talker in the host)'],
];

/** One line per engine: the program's share of the heard latency over the plain path there, p50. */
export function engineShares(results, goalMs) {
  const ear = (launches) => (launches?.length ? stage(launches, 'mixer') ?? stage(launches, 'received') : null);
  const lines = [];
  for (const [programVariant, plainVariant, engine] of SAME_ENGINE_PAIRS) {
    const program = ear(results[programVariant]);
    const plain = ear(results[plainVariant]);
    if (!program || !plain) continue;
    const share = program.p50 - plain.p50;
    lines.push(`${engine}: plain ${fmt(plain.p50)} ms, program ${fmt(program.p50)} ms: the program adds ${fmt(share)} ms (goal at most ${goalMs} ms: ${share <= goalMs ? 'met' : 'not met'})`);
  }
  return lines;
}
