// Prints the desktop program's start-to-loaded time and its memory (PSS of the process tree)
// with one window. Usage: node scripts/bench-host-startup.mjs [runs]   (needs DISPLAY)
import { readFileSync, readdirSync } from 'node:fs';
import { launchHost } from '../tests/lib/host.mjs';

const runs = Number(process.argv[2] ?? 5);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function children(pid) {
  const out = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (ppid === pid) out.push(Number(entry));
    } catch {
      // The process ended while the list was read.
    }
  }
  return out;
}

function treePssKiB(root) {
  let total = 0;
  const stack = [root];
  while (stack.length) {
    const pid = stack.pop();
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      total += Number(rollup.match(/^Pss:\s+(\d+) kB/m)?.[1] ?? 0);
    } catch {
      // The process ended while the tree was measured.
    }
    stack.push(...children(pid));
  }
  return total;
}

const stats = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return { min: s[0], median: s[Math.floor(s.length / 2)], max: s.at(-1) };
};

const loadMs = [];
const pssMiB = [];
for (let i = 0; i < runs; i++) {
  const spawnedAt = Date.now();
  const host = await launchHost({ binary: 'src/host/zefra' });
  try {
    const loadEnd = await host.page.waitFor(`performance.timing.loadEventEnd || 0`);
    loadMs.push(loadEnd - spawnedAt);
    await sleep(2000);
    pssMiB.push(treePssKiB(host.proc.pid) / 1024);
  } finally {
    await host.stop();
  }
}
const l = stats(loadMs);
const m = stats(pssMiB);
console.log(`host start to page loaded over ${runs} runs: median ${l.median} ms (min ${l.min}, max ${l.max})`);
console.log(`memory with one window, PSS of the process tree: median ${m.median.toFixed(0)} MiB (min ${m.min.toFixed(0)}, max ${m.max.toFixed(0)})`);
