// Prints how long a voice change in the desktop program takes to reach a companion as a patch:
// the voice panel's mode button is clicked in the real host, and a loopback companion notes when
// the patch arrives (one clock: both run on this machine). The interface batches voice changes
// for 16 ms on purpose; the rest is the host and the bridge.
// Usage: node scripts/bench-bridge-patches.mjs [changes]   (needs DISPLAY, the built host and
// port 8787 free; MEDIASOUP_WORKER_BIN as for the tests)
import { join } from 'node:path';
import { launchHost, HOST_SERVICE_PORT } from '../tests/lib/host.mjs';
import { hostJoinRoom, serviceCall, signInHost } from '../tests/lib/host-session.mjs';
import { loopbackCompanion } from '../tests/lib/companion.mjs';
import { restartableService } from '../tests/voice/voice-env.mjs';
import { sleep } from '../tests/lib/wait.mjs';

const changes = Number(process.argv[2] ?? 200);
const svc = await restartableService({ port: HOST_SERVICE_PORT });
const host = await launchHost({ binary: 'src/host/zefra' });
try {
  const token = await signInHost(host, 'bench');
  const channel = await serviceCall(svc.origin, token, '/api/channels', 'POST', { name: 'Bench' });
  await serviceCall(svc.origin, token, `/api/channels/${channel.id}/rooms`, 'POST', { name: 'Sala', parentId: null });
  await hostJoinRoom(host.page, channel.id, 'Sala');
  const companion = await loopbackCompanion(join(host.home, 'config', 'zefra'));
  for (;;) if (JSON.parse(await companion.next()).t === 'welcome') break;

  const delays = [];
  for (let i = 0; i < changes; i++) {
    // The button reads "VOX" in open-microphone mode; a click flips the mode.
    const { changedAt, muted } = await host.page.evaluate(`(() => {
      const b = document.querySelector('[data-voice-mode]');
      const muted = b.textContent !== 'VOX';
      b.click();
      return { changedAt: Date.now(), muted };
    })()`);
    // Other voice changes (who speaks) make patches too: wait for the one that carries this one.
    for (;;) {
      const m = JSON.parse(await companion.next());
      if (m.t === 'state.patch' && m.d.voice?.isMuted === muted) break;
    }
    delays.push(Date.now() - changedAt);
    await sleep(30); // past the batch, so each change is a patch of its own
  }
  await companion.close();
  delays.sort((a, b) => a - b);
  const at = (q) => delays[Math.min(delays.length - 1, Math.floor(q * delays.length))];
  console.log(`voice change -> companion patch over ${delays.length} changes: p50 ${at(0.5)} ms, p95 ${at(0.95)} ms, max ${delays.at(-1)} ms (of which 16 ms is the batching delay)`);
} finally {
  await host.stop();
  await svc.stop();
}
process.exit(0);
