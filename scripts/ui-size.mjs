#!/usr/bin/env node
// Prints the built interface's size (total and initial JavaScript, brotli-compressed) and the time
// from navigation to the first screen in Chromium. Build first: scripts/build-ui.sh
import { readFileSync, readdirSync, statSync, existsSync } from 'node:fs';
import { createServer } from 'node:http';
import { extname, join } from 'node:path';
import { brotliCompressSync, constants } from 'node:zlib';
import { createRequire } from 'node:module';

const root = new URL('..', import.meta.url).pathname;
const dist = join(root, 'ui/dist');
if (!existsSync(join(dist, 'index.html'))) {
  console.error('ui/dist is missing: run scripts/build-ui.sh first');
  process.exit(1);
}

const br = (buf) => brotliCompressSync(buf, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
const files = [];
(function walk(dir) {
  for (const name of readdirSync(dir)) {
    const p = join(dir, name);
    if (statSync(p).isDirectory()) walk(p);
    else files.push(p);
  }
})(dist);

const html = readFileSync(join(dist, 'index.html'), 'utf8');
const initial = new Set([...html.matchAll(/(?:src|href)="\/([^"]+\.js)"/g)].map((m) => join(dist, m[1])));
const kb = (n) => `${(n / 1024).toFixed(1)} KiB`;
let totalRaw = 0, totalBr = 0, jsRaw = 0, jsBr = 0, initRaw = 0, initBr = 0;
for (const f of files) {
  const buf = readFileSync(f);
  const b = br(buf);
  totalRaw += buf.length;
  totalBr += b;
  if (f.endsWith('.js')) {
    jsRaw += buf.length;
    jsBr += b;
    if (initial.has(f)) {
      initRaw += buf.length;
      initBr += b;
    }
  }
}
console.log(`all files:          ${kb(totalRaw)} raw, ${kb(totalBr)} brotli (${files.length} files)`);
console.log(`all JavaScript:     ${kb(jsRaw)} raw, ${kb(jsBr)} brotli`);
console.log(`initial JavaScript: ${kb(initRaw)} raw, ${kb(initBr)} brotli (${initial.size} file(s) named by index.html)`);

// Navigation to first screen: the sign-in button drawn (no service needed for that screen).
const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.mjs': 'text/javascript', '.css': 'text/css', '.png': 'image/png', '.jpg': 'image/jpeg', '.mp4': 'video/mp4' };
const server = createServer((req, res) => {
  let p = join(dist, decodeURIComponent(new URL(req.url, 'http://x').pathname));
  if (!p.startsWith(dist) || !existsSync(p) || statSync(p).isDirectory()) p = join(dist, 'index.html');
  res.setHeader('content-type', TYPES[extname(p)] ?? 'application/octet-stream');
  res.end(readFileSync(p));
});
await new Promise((r) => server.listen(0, '127.0.0.1', r));
const require = createRequire(join(root, 'tests/package.json'));
const { chromium } = require('playwright-core');
const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run'],
});
const runs = Number(process.env.RUNS ?? 7);
const times = [];
for (let i = 0; i < runs; i++) {
  const context = await browser.newContext();
  const page = await context.newPage();
  // Record the moment the button is inserted, from inside the page, so polling adds nothing.
  await page.addInitScript(() => {
    new MutationObserver((_, obs) => {
      if ([...document.querySelectorAll('button')].some((b) => b.textContent.includes('Continuar con Google'))) {
        window.__firstScreen = performance.now();
        obs.disconnect();
      }
    }).observe(document, { childList: true, subtree: true, characterData: true });
  });
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  await page.waitForFunction(() => [...document.querySelectorAll('button')].some((b) => b.textContent.includes('Continuar con Google')));
  // performance.now() is measured from the navigation start.
  times.push(await page.evaluate(() => window.__firstScreen));
  await context.close();
}
await browser.close();
server.close();
times.sort((a, b) => a - b);
console.log(`navigation to sign-in screen: median ${times[times.length >> 1].toFixed(0)} ms, min ${times[0].toFixed(0)} ms, max ${times[times.length - 1].toFixed(0)} ms (${runs} cold contexts, local server)`);
