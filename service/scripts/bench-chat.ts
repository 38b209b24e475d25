// Chat history benchmark: 10,000 messages in one channel chat, then every page of 50 read through
// the real socket from the newest back to the oldest. Prints per-page milliseconds.
//
//   npm run bench:chat -w service -- [--messages 10000] [--limit 50]

import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { parseArgs } from 'node:util';
import { io } from 'socket.io-client';
import { loadConfig } from '../src/config.js';
import { startService } from '../src/service.js';

const { values } = parseArgs({
  options: {
    messages: { type: 'string', default: '10000' },
    limit: { type: 'string', default: '50' },
  },
});
const MESSAGES = Number(values.messages);
const LIMIT = Number(values.limit);
const TARGET_MS = 50;

const fmt = (x: number) => `${x.toFixed(2)} ms`;

async function main() {
  const dataDir = mkdtempSync(join(tmpdir(), 'zefra-bench-chat-'));
  const svc = await startService(loadConfig({ ...process.env, ZEFRA_PORT: '0', ZEFRA_DATA_DIR: dataDir, ZEFRA_LOG_LEVEL: 'warn' }));
  try {
    const user = svc.users.create('bench_user', null);
    const token = svc.users.issueToken(user.id);
    const channel = svc.channels.create(user.id, 'Banco de pruebas');
    // Filled through the store: the per-user send limit would otherwise be what gets measured.
    const t0 = performance.now();
    svc.db.transaction(() => {
      for (let i = 0; i < MESSAGES; i++) svc.chat.add(channel.id, null, user.id, `mensaje ${i} `.repeat(4));
    })();
    const fillMs = performance.now() - t0;

    const socket = io(svc.url, { path: '/socket.io', auth: { token }, transports: ['websocket'], reconnection: false, forceNew: true });
    await new Promise<void>((resolve, reject) => {
      socket.once('connect', () => resolve());
      socket.once('connect_error', reject);
    });

    const times: number[] = [];
    let seen = 0;
    let before: string | undefined;
    for (;;) {
      const start = performance.now();
      const page = await socket.timeout(30_000).emitWithAck('chat:history', { channelId: channel.id, roomId: null, limit: LIMIT, ...(before ? { before } : {}) });
      times.push(performance.now() - start);
      if (page.error) throw new Error(`history refused: ${page.error}`);
      seen += page.messages.length;
      if (!page.hasMore) break;
      before = page.messages[0].createdAt;
    }
    socket.disconnect();
    if (seen !== MESSAGES) throw new Error(`paged ${seen} messages, expected ${MESSAGES}`);

    const sorted = [...times].sort((a, b) => a - b);
    const median = sorted[Math.floor(sorted.length / 2)]!;
    const max = sorted.at(-1)!;
    console.log(`zefra chat bench: ${MESSAGES} messages in one scope, filled in ${fillMs.toFixed(0)} ms`);
    console.log(`chat:history pages of ${LIMIT}: n=${times.length}  median=${fmt(median)}  p99=${fmt(sorted[Math.ceil(0.99 * sorted.length) - 1]!)}  max=${fmt(max)}  (target < ${TARGET_MS} ms per page)`);
    console.log(median < TARGET_MS && max < TARGET_MS ? 'within target' : 'OVER TARGET');
  } finally {
    await svc.close();
    rmSync(dataDir, { recursive: true, force: true });
  }
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
