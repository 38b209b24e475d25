#!/usr/bin/env node
// Prints render times of the calendar's month view with 500 events and of its availability grid
// with 50 members, in headless Chromium: the first render of each, and the render after one
// "event:created". Render, commit and the layout they cause are timed inside the page, with React's
// production build and the application's style sheet.
//   RUNS=20 EVENTS=500 MEMBERS=50 node scripts/calendar-bench.mjs
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

const root = new URL('..', import.meta.url).pathname;
const RUNS = Number(process.env.RUNS ?? 20);
const WARMUP = 3;
const EVENTS = Number(process.env.EVENTS ?? 500);
const MEMBERS = Number(process.env.MEMBERS ?? 50);
const CHROMIUM = process.env.CHROMIUM ?? '/usr/bin/chromium';

const require = createRequire(join(root, 'package.json'));
const esbuild = require('esbuild');
const { chromium } = createRequire(join(root, 'tests/package.json'))('playwright-core');

const dir = mkdtempSync(join(tmpdir(), 'calendar-bench-'));
try {
  await esbuild.build({
    entryPoints: [join(root, 'ui/community/calendar/bench-entry.tsx')],
    bundle: true,
    format: 'iife',
    target: 'chrome102',
    jsx: 'automatic',
    minify: true,
    define: { 'process.env.NODE_ENV': '"production"', 'import.meta.env': '{}' },
    outfile: join(dir, 'bench.js'),
    logLevel: 'warning',
  });
  const css = readFileSync(join(root, 'ui/styles.css'), 'utf8');
  // The window's size: a 560 px wide calendar, as the canvas opens it.
  writeFileSync(
    join(dir, 'index.html'),
    `<!doctype html><meta charset="utf-8"><title>calendar bench</title><style>${css}\n.bench-window { width: 560px; height: 620px; overflow: auto; }</style><body><script src="bench.js"></script></body>`,
  );

  const browser = await chromium.launch({
    executablePath: CHROMIUM,
    args: ['--no-sandbox', '--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run'],
  });
  try {
    const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    page.on('pageerror', (e) => console.error('page error:', e.message));
    await page.goto(pathToFileURL(join(dir, 'index.html')).href);
    await page.waitForFunction(() => !!window.calendarBench);
    const month = await page.evaluate(([runs, n]) => window.calendarBench.month(runs, n), [RUNS + WARMUP, EVENTS]);
    const grid = await page.evaluate(([runs, n]) => window.calendarBench.grid(runs, n), [RUNS + WARMUP, MEMBERS]);
    const version = browser.version();
    console.log(`calendar render times, Chromium ${version}, ${RUNS} runs after ${WARMUP} warm-up runs (render + commit + layout)`);
    report(`month view, ${EVENTS} events`, month.slice(WARMUP));
    report(`availability grid, ${MEMBERS} members`, grid.slice(WARMUP));
  } finally {
    await browser.close();
  }
} finally {
  rmSync(dir, { recursive: true, force: true });
}

function report(label, runs) {
  const line = (what, values) => {
    const s = [...values].sort((a, b) => a - b);
    const at = (p) => s[Math.min(s.length - 1, Math.ceil((p / 100) * s.length) - 1)];
    return `  ${what.padEnd(28)} p50 ${at(50).toFixed(1).padStart(6)} ms   p95 ${at(95).toFixed(1).padStart(6)} ms`;
  };
  console.log(label);
  console.log(line('first render', runs.map((r) => r.first)));
  console.log(line('after one "event:created"', runs.map((r) => r.created)));
}
