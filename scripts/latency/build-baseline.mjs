#!/usr/bin/env node
// Bundles the plain mediasoup-client page of the latency benchmark into a folder: for Chromium,
// served beside the interface, and for the desktop host's engine, packed into zefra-latency-host
// (its index.html). Usage: node scripts/latency/build-baseline.mjs <folder> [page name]
import { spawnSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

const repoRoot = fileURLToPath(new URL('../..', import.meta.url));

export function buildBaseline(outDir, pageName = 'latency-baseline.html') {
  mkdirSync(outDir, { recursive: true });
  const esbuild = join(repoRoot, 'node_modules/.bin/esbuild');
  const r = spawnSync(esbuild, [join(repoRoot, 'scripts/latency/baseline-client.mjs'), '--bundle', '--format=esm', '--target=chrome102', `--outfile=${join(outDir, 'latency-baseline.js')}`, '--log-level=warning'], { stdio: 'inherit' });
  if (r.status !== 0) throw new Error('could not bundle the baseline page');
  writeFileSync(join(outDir, pageName), '<!doctype html><meta charset="utf-8"><title>baseline</title><body><script type="module" src="/latency-baseline.js"></script></body>');
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const [outDir, pageName] = process.argv.slice(2);
  if (!outDir) {
    console.error('usage: build-baseline.mjs <folder> [page name]');
    process.exit(2);
  }
  buildBaseline(outDir, pageName);
}
