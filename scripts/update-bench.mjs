#!/usr/bin/env node
// Check-to-relaunch time of an update in the desktop host, from the development feed on loopback:
// from the service answering the host's check to the new program's start, for packages of several
// sizes (the stand-in program padded to size). Prints figures; asserts nothing.
//   node scripts/update-bench.mjs [--sizes 1,50,200] [--runs 3]
// Run after `make host`, under a display (scripts/xvfb.sh) and without `make run` on port 8787.
import { execFileSync } from 'node:child_process';
import { appendFileSync, copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { buildDir, HOST_SERVICE_PORT, repoRoot, startHostProcess } from '../tests/lib/host.mjs';
import { startService } from '../tests/lib/ui-env.mjs';
import { makeFeed } from '../tests/lib/update-feed.mjs';
import { until } from '../tests/lib/wait.mjs';

const arg = (name, fallback) => {
  const i = process.argv.indexOf(`--${name}`);
  return i > 0 ? process.argv[i + 1] : fallback;
};
const sizes = arg('sizes', '1,50,200').split(',').map(Number);
const runs = Number(arg('runs', '3'));
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const work = mkdtempSync(join(tmpdir(), 'zefra-update-bench-'));
const feed = join(work, 'feed');
const secretKey = execFileSync(join(repoRoot, 'scripts/dev-update-key.sh'), ['--secret']).toString().trim();
const svc = await startService({ port: HOST_SERVICE_PORT, env: { ZEFRA_UPDATE_FEED: feed, ZEFRA_LOG_LEVEL: 'debug' } });
const checkTimes = () => svc.log.join('').split('\n').filter((l) => l.includes('/api/updates/latest'))
  .map((l) => { try { return JSON.parse(l).time; } catch { return null; } }).filter(Boolean);

try {
  console.log(`load average ${readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')}`);
  console.log('package MB | check to relaunch ms (median of runs) | runs | MB/s');
  for (const mb of sizes) {
    const standin = join(work, `zefra-doza`);
    copyFileSync(join(buildDir, 'src/host/updater/zefra_update_standin'), standin);
    // Padding after the program's own bytes: still the same executable.
    const chunk = Buffer.alloc(1 << 20);
    for (let i = 0; i < mb; i++) appendFileSync(standin, chunk);
    makeFeed({ feed, packageFile: standin, version: '99.0.0', secretKeyFile: secretKey });
    const times = [];
    for (let r = 0; r < runs; r++) {
      const install = join(work, `install-${mb}-${r}`);
      mkdirSync(install);
      copyFileSync(join(buildDir, 'src/host/zefra'), join(install, 'zefra'));
      execFileSync('chmod', ['755', join(install, 'zefra')]);
      const log = join(work, `standin-${mb}-${r}.log`);
      const before = checkTimes().length;
      const home = mkdtempSync(join(work, 'home-'));
      const host = await startHostProcess({ binary: join(install, 'zefra'), dataHome: home, env: { ZEFRA_STANDIN_LOG: log } });
      await until(() => existsSync(log), 120000);
      await host.exited;
      const started = Number(/time_ms=(\d+)/.exec(readFileSync(log, 'utf8'))[1]);
      const checked = checkTimes()[before];
      times.push(started - checked);
      rmSync(install, { recursive: true, force: true });
    }
    const ms = median(times);
    console.log(`${mb} | ${ms} | ${times.join(', ')} | ${(mb / (ms / 1000)).toFixed(1)}`);
  }
} finally {
  await svc.stop();
  rmSync(work, { recursive: true, force: true });
}
