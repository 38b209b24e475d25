#!/usr/bin/env node
// Round trip of a plugin's bridge calls, "app.getContext" and "storage.get", measured inside a
// plugin page (scripts/plugin-bench/) from its postMessage to the answer, in Debian's Chromium and
// in the desktop host (Chromium 102). The page tells its figures as a notification. Figures only,
// nothing is asserted.
//
//   node scripts/plugin-bench.mjs [--runs 3] [--engines chromium,host]
// The host needs `make host` first and the ports 8787 and 8788 free; it runs inside a private
// Secret Service and Xvfb.
import { cpSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { spawnSync } from 'node:child_process';
import { parseArgs } from 'node:util';
import { HOST_PLUGIN_PORT, HOST_SERVICE_PORT, hostServiceUnavailable, launchHost, repoRoot } from '../tests/lib/host.mjs';
import { serviceCall, signInHost } from '../tests/lib/host-session.mjs';
import { browserUsers, buildUi, launchChromium, serveStatic, startService } from '../tests/lib/ui-env.mjs';

const { values } = parseArgs({ options: { runs: { type: 'string', default: '3' }, engines: { type: 'string', default: 'chromium,host' } } });
const RUNS = Number(values.runs);
let engines = values.engines.split(',');
const BENCH = 'tech.zefra.bench-roundtrip';

if (!process.env.ZEFRA_PLUGIN_BENCH_WRAPPED && engines.includes('host')) {
  const r = spawnSync(join(repoRoot, 'scripts/with-secret-service.sh'), [process.execPath, ...process.argv.slice(1)], {
    stdio: 'inherit',
    env: { ...process.env, ZEFRA_PLUGIN_BENCH_WRAPPED: '1' },
  });
  process.exit(r.status ?? 1);
}

const hostReason = engines.includes('host') ? await hostServiceUnavailable() : 'not asked for';
if (hostReason && engines.includes('host')) {
  console.log(`host skipped: ${hostReason}`);
  engines = engines.filter((e) => e !== 'host');
}
let desktop = null;
if (engines.includes('host') && !process.env.DISPLAY) {
  const { startDesktop } = await import('../tests/lib/desktop.mjs');
  desktop = await startDesktop({ compositor: false });
  process.env.DISPLAY = desktop.display;
}

// The bench plugin beside the repository's, with the example's bridge script.
const plugins = mkdtempSync(join(tmpdir(), 'zefra-bench-plugins-'));
cpSync(join(repoRoot, 'plugins'), plugins, { recursive: true });
cpSync(join(repoRoot, 'scripts/plugin-bench'), plugins, { recursive: true });
cpSync(join(repoRoot, 'plugins/tech.zefra.crew-roster/1.0.0/zefra-bridge.js'), join(plugins, BENCH, '1.0.0/zefra-bridge.js'));

const svc = await startService({
  ...(engines.includes('host') ? { port: HOST_SERVICE_PORT, pluginPort: HOST_PLUGIN_PORT } : {}),
  env: { ZEFRA_PLUGINS_DIR: plugins },
});
const uiDir = buildUi(svc.origin);
const web = await serveStatic(uiDir);
const browser = await launchChromium();
const rig = browserUsers({ svc, web, browser });
const owner = await rig.newUser('bench');
const channel = await rig.api(owner.token, '/api/channels', 'POST', { name: 'Banco de pruebas' });
await rig.api(owner.token, `/api/channels/${channel.id}/plugins`, 'POST', { pluginId: BENCH, version: '1.0.0' });

// Per run: p50 and p95 of each call, as the plugin's notification tells them.
const runs = { chromium: [], host: [] };
const FRAME = `[data-module-id="plugin:${BENCH}:${channel.id}"] iframe`;
const TOAST = `[...document.querySelectorAll('*')].map((e) => e.childElementCount === 0 ? e.textContent : '').find((t) => t.startsWith('bench {')) ?? null`;
const readToast = (text) => JSON.parse(text.slice('bench '.length));

try {
  if (engines.includes('chromium')) {
    const page = owner.page;
    for (let run = 0; run < RUNS; run++) {
      await page.reload();
      await page.locator(`[data-channel-id="${channel.id}"]`).click();
      await page.mouse.move(640, 790);
      const dock = page.locator(`[data-dock="${BENCH}"]`);
      await dock.waitFor();
      if ((await page.locator(FRAME).count()) === 0) await dock.click();
      const text = await (await page.waitForFunction(TOAST, null, { timeout: 30000 })).jsonValue();
      runs.chromium.push(readToast(text));
      await dock.click(); // closed, so the next run opens a new frame
      await page.waitForTimeout(10500); // the bridge's 10 s call window starts afresh
    }
  }
  if (engines.includes('host')) {
    const host = await launchHost({ binary: 'src/host/zefra', env: { QTWEBENGINE_CHROMIUM_FLAGS: '--disable-gpu' } });
    try {
      const hp = host.page;
      const token = await signInHost(host, 'bench-host');
      await serviceCall(svc.origin, token, '/api/channels/join', 'POST', { invite_code: channel.invite_code });
      for (let run = 0; run < RUNS; run++) {
        await hp.evaluate(`window.__beforeReload = true; location.reload(); true`);
        await hp.waitFor(`!window.__beforeReload && !!document.querySelector('[data-channel-id="${channel.id}"]')`, 15000);
        await hp.evaluate(`document.querySelector('[data-channel-id="${channel.id}"]').click(), true`);
        await hp.waitFor(`!!document.querySelector('[data-dock="${BENCH}"]')`, 15000);
        if (!(await hp.evaluate(`!!document.querySelector('${FRAME}')`))) await hp.evaluate(`document.querySelector('[data-dock="${BENCH}"]').click(), true`);
        await hp.waitFor(`!!(${TOAST})`, 30000);
        runs.host.push(readToast(await hp.evaluate(TOAST)));
        await hp.evaluate(`document.querySelector('[data-dock="${BENCH}"]').click(), true`);
        await new Promise((r) => setTimeout(r, 10500));
      }
    } finally {
      await host.stop();
    }
  }
} finally {
  await browser.close();
  await web.close();
  await svc.stop();
  await desktop?.stop?.();
  rmSync(uiDir, { recursive: true, force: true });
  rmSync(plugins, { recursive: true, force: true });
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor((xs.length - 1) / 2)];
const row = (label, pairs) =>
  `${label.padEnd(34)} runs=${pairs.length}  p50=${median(pairs.map((p) => p[0])).toFixed(2).padStart(6)} ms  p95=${median(pairs.map((p) => p[1])).toFixed(2).padStart(6)} ms`;
console.log('plugin bridge round trip, 29 calls of each one after the other per run; the median over runs of each run\'s p50 and p95');
for (const engine of engines) {
  console.log(row(`${engine}: app.getContext`, runs[engine].map((r) => r.context)));
  console.log(row(`${engine}: storage.get (service)`, runs[engine].map((r) => r.storage)));
}
