// Memory soak: N realtime connect/disconnect cycles of one user against a service started here
// (free port, temporary data folder). Prints the heap in use after a forced collection at 0, N/2
// and N cycles; figures only, nothing is asserted.
//
//   npm run soak -w service -- [cycles]        (default 1000; needs node --expose-gc, as the npm script runs it)

import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setImmediate as nextTurn } from 'node:timers/promises';
import { io } from 'socket.io-client';
import { loadConfig } from '../src/config.js';
import { startService, type Service } from '../src/service.js';

const cycles = Number(process.argv[2] ?? '1000');
if (!Number.isInteger(cycles) || cycles < 2) {
  console.error('usage: soak.ts [cycles >= 2]');
  process.exit(2);
}
const collect = globalThis.gc;
if (!collect) {
  console.error('run with node --expose-gc (npm run soak -w service does)');
  process.exit(2);
}

async function heapUsedMb(): Promise<number> {
  // Two passes with a turn between them let finalizers and weak references settle.
  collect!();
  await nextTurn();
  collect!();
  return process.memoryUsage().heapUsed / 1024 / 1024;
}

async function connectAndDisconnect(svc: Service, token: string, userId: string): Promise<void> {
  const socket = io(svc.url, { path: '/socket.io', auth: { token }, transports: ['websocket'], reconnection: false, forceNew: true });
  await new Promise<void>((resolve, reject) => {
    socket.once('connect', () => resolve());
    socket.once('connect_error', reject);
  });
  socket.disconnect();
  // The service forgets the socket after its own disconnect step; the next cycle starts from there.
  while (svc.hub.occupancy.isConnected(userId)) await nextTurn();
}

async function main() {
  const dataDir = mkdtempSync(join(tmpdir(), 'zefra-soak-'));
  const svc = await startService(loadConfig({ ...process.env, ZEFRA_PORT: '0', ZEFRA_DATA_DIR: dataDir, ZEFRA_LOG_LEVEL: 'warn' }));
  try {
    const res = await fetch(`${svc.url}/api/auth/register`, {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ username: `soak_${Date.now().toString(36)}`, password: 'soak-test-pass' }),
    });
    if (res.status !== 201) throw new Error(`register answered ${res.status}`);
    const { token, user } = await res.json() as { token: string; user: { id: string } };

    const checkpoints = new Set([0, Math.floor(cycles / 2), cycles]);
    console.log(`zefra soak: ${cycles} connect/disconnect cycles, heap used after a forced collection`);
    for (let done = 0; done <= cycles; done++) {
      if (checkpoints.has(done)) console.log(`${String(done).padStart(8)} cycles  ${(await heapUsedMb()).toFixed(1).padStart(7)} MB`);
      if (done < cycles) await connectAndDisconnect(svc, token, user.id);
    }
  } finally {
    await svc.close();
    rmSync(dataDir, { recursive: true, force: true });
  }
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
