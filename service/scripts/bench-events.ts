// Calendar fan-out benchmark: 50 members with the channel's calendar open, then N events created
// one after another over REST. Prints the "event:created" latency from the start of the REST call
// to its arrival at each socket (p50, p95, max), and the REST answer time.
//
//   npm run bench:events -w service -- [--sockets 50] [--events 200]

import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { parseArgs } from 'node:util';
import { io, type Socket } from 'socket.io-client';
import { loadConfig } from '../src/config.js';
import { startService } from '../src/service.js';

const { values } = parseArgs({
  options: {
    sockets: { type: 'string', default: '50' },
    events: { type: 'string', default: '200' },
  },
});
const SOCKETS = Number(values.sockets);
const EVENTS = Number(values.events);
if (!(Number.isInteger(SOCKETS) && SOCKETS >= 1 && Number.isInteger(EVENTS) && EVENTS >= 1)) {
  console.error('need --sockets >= 1 and --events >= 1');
  process.exit(2);
}

function percentile(samples: number[], p: number): number {
  const sorted = [...samples].sort((a, b) => a - b);
  return sorted[Math.max(0, Math.ceil(p * sorted.length) - 1)]!;
}

function summary(label: string, samples: number[]): string {
  const f = (x: number) => x.toFixed(2).padStart(7);
  return `${label.padEnd(34)} n=${String(samples.length).padStart(6)}  p50=${f(percentile(samples, 0.5))} ms  `
    + `p95=${f(percentile(samples, 0.95))} ms  max=${f(Math.max(...samples))} ms`;
}

async function main() {
  const dataDir = mkdtempSync(join(tmpdir(), 'zefra-bench-events-'));
  const svc = await startService(loadConfig({ ...process.env, ZEFRA_PORT: '0', ZEFRA_DATA_DIR: dataDir, ZEFRA_LOG_LEVEL: 'warn' }));
  const sockets: Socket[] = [];
  try {
    // Accounts and memberships through the stores: sign-up limits are not what is measured here.
    const owner = svc.users.create('bench_owner', null);
    const ownerToken = svc.users.issueToken(owner.id);
    const channel = svc.channels.create(owner.id, 'Banco de pruebas');
    const tokens: string[] = [];
    for (let i = 0; i < SOCKETS; i++) {
      const user = svc.users.create(`bench_member_${i}`, null);
      svc.members.add(channel.id, user.id, 'member');
      tokens.push(svc.users.issueToken(user.id));
    }

    /** Per event title, what to do with each socket's arrival time. */
    const waiting = new Map<string, (at: number) => void>();
    for (const token of tokens) {
      const socket = io(svc.url, { path: '/socket.io', auth: { token }, transports: ['websocket'], reconnection: false, forceNew: true });
      sockets.push(socket);
      await new Promise<void>((resolve, reject) => {
        socket.once('connect', () => resolve());
        socket.once('connect_error', reject);
      });
      const ack = await socket.timeout(10_000).emitWithAck('event:join', { channelId: channel.id });
      if (ack.error) throw new Error(`event:join refused: ${ack.error}`);
      socket.on('event:created', (p: { event: { title: string } }) => waiting.get(p.event.title)?.(performance.now()));
    }

    const fanout: number[] = [];
    const rest: number[] = [];
    for (let n = 0; n < EVENTS; n++) {
      const title = `Evento ${n}`;
      let arrived = 0;
      const t0 = performance.now();
      const all = new Promise<void>((resolve) => {
        waiting.set(title, (at) => {
          fanout.push(at - t0);
          if (++arrived === SOCKETS) resolve();
        });
      });
      const res = await fetch(`${svc.url}/api/events`, {
        method: 'POST',
        headers: { 'content-type': 'application/json', authorization: `Bearer ${ownerToken}` },
        body: JSON.stringify({
          channelId: channel.id, title, description: null, startsAt: new Date(Date.now() + n * 3600_000).toISOString(),
          durationMin: 60, roomId: null, color: 'sky',
        }),
      });
      rest.push(performance.now() - t0);
      if (res.status !== 201) throw new Error(`create answered ${res.status}: ${await res.text()}`);
      await all;
      waiting.delete(title);
    }

    console.log(`zefra events bench: ${SOCKETS} sockets in one calendar, ${EVENTS} events created one at a time`);
    console.log(summary('POST /api/events answer', rest));
    console.log(summary(`event:created fan-out (${SOCKETS}/event)`, fanout));
  } finally {
    for (const s of sockets) s.disconnect();
    await svc.close();
    rmSync(dataDir, { recursive: true, force: true });
  }
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
