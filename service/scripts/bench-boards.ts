// Whiteboard benchmark. For histories of 10,000 and 50,000 segments: the bytes of the
// "whiteboard:init" a late joiner receives, the service's read of the history, the JSON text's
// encoding and decoding, and the time from "whiteboard:join" to a decoded "whiteboard:init" on a
// real socket. Then one member draws at 60 segments a second to 10 viewers: the "whiteboard:draw"
// relay latency from the send to each viewer (p50, p95, max).
//
//   npm run bench:boards -w service -- [--sizes 10000,50000] [--viewers 10] [--draws 600] [--runs 5]

import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { parseArgs } from 'node:util';
import { io, type Socket } from 'socket.io-client';
import { loadConfig } from '../src/config.js';
import type { Segment } from '../src/domain/boards.js';
import { startService } from '../src/service.js';

const { values } = parseArgs({
  options: {
    sizes: { type: 'string', default: '10000,50000' },
    viewers: { type: 'string', default: '10' },
    draws: { type: 'string', default: '600' },
    runs: { type: 'string', default: '5' },
  },
});
const SIZES = values.sizes.split(',').map(Number);
const VIEWERS = Number(values.viewers);
const DRAWS = Number(values.draws);
const RUNS = Number(values.runs);
if (!SIZES.every((n) => Number.isInteger(n) && n >= 1) || ![VIEWERS, DRAWS, RUNS].every((n) => Number.isInteger(n) && n >= 1)) {
  console.error('need --sizes n,m… and --viewers, --draws, --runs of at least 1');
  process.exit(2);
}

function percentile(samples: number[], p: number): number {
  const sorted = [...samples].sort((a, b) => a - b);
  return sorted[Math.max(0, Math.ceil(p * sorted.length) - 1)]!;
}
const median = (samples: number[]) => percentile(samples, 0.5);
const ms = (x: number) => `${x.toFixed(1).padStart(6)} ms`;

/** Strokes as a pointer draws them: short steps with fractional logical coordinates, a few colours and widths. */
function strokes(n: number): Segment[] {
  const colors = ['#f4f4f5', '#ef4444', '#f97316', '#eab308', '#22c55e', '#3b82f6', '#a855f7', '#ec4899'];
  const out: Segment[] = [];
  let x = 2000;
  let y = 1400;
  for (let i = 0; i < n; i++) {
    if (i % 80 === 0) {
      x = 200 + ((i * 7919) % 3600);
      y = 200 + ((i * 104_729) % 2400);
    }
    const nx = Math.min(3999, Math.max(0, x + Math.sin(i / 5) * 12.3456));
    const ny = Math.min(2799, Math.max(0, y + Math.cos(i / 7) * 9.8765));
    const width = [2, 5, 14, 70][Math.floor(i / 80) % 4]!;
    out.push({ from: { x, y }, to: { x: nx, y: ny }, color: colors[Math.floor(i / 160) % colors.length]!, lineWidth: width });
    x = nx;
    y = ny;
  }
  return out;
}

function connect(url: string, token: string): Promise<Socket> {
  const socket = io(url, { path: '/socket.io', auth: { token }, transports: ['websocket'], reconnection: false, forceNew: true });
  return new Promise((resolve, reject) => {
    socket.once('connect', () => resolve(socket));
    socket.once('connect_error', reject);
  });
}

async function main() {
  const dataDir = mkdtempSync(join(tmpdir(), 'zefra-bench-boards-'));
  const svc = await startService(loadConfig({
    ...process.env, ZEFRA_PORT: '0', ZEFRA_PLUGIN_PORT: '0', ZEFRA_DATA_DIR: dataDir, ZEFRA_LOG_LEVEL: 'warn',
    // Every size fits; joins are repeated here far faster than anyone would.
    ZEFRA_WHITEBOARD_HISTORY: String(Math.max(...SIZES)), ZEFRA_EVENT_BUDGET_SCALE: '1000',
  }));
  const sockets: Socket[] = [];
  try {
    // Accounts, memberships and histories through the stores: sign-up and draw limits are not what is measured.
    const owner = svc.users.create('bench_owner', null);
    const ownerToken = svc.users.issueToken(owner.id);
    console.log(`zefra whiteboard bench: init of ${SIZES.join(' and ')} segments (median of ${RUNS} joins), relay to ${VIEWERS} viewers`);
    console.log('segments     bytes   bytes/seg  db read   encode   decode   join→init');
    for (const size of SIZES) {
      const channel = svc.channels.create(owner.id, `Historia ${size}`);
      for (const s of strokes(size)) svc.boards.appendSegment(channel.id, s, size);
      svc.boards.flush();

      const reads: number[] = [];
      const encodes: number[] = [];
      const decodes: number[] = [];
      let bytes = 0;
      for (let r = 0; r < RUNS; r++) {
        let t = performance.now();
        const history = svc.boards.history(channel.id);
        reads.push(performance.now() - t);
        t = performance.now();
        const text = JSON.stringify({ history, cursors: [] });
        encodes.push(performance.now() - t);
        bytes = Buffer.byteLength(text);
        t = performance.now();
        JSON.parse(text);
        decodes.push(performance.now() - t);
      }

      const socket = await connect(svc.url, ownerToken);
      sockets.push(socket);
      const joins: number[] = [];
      for (let r = 0; r < RUNS; r++) {
        const start = performance.now();
        const init = new Promise<{ history: unknown[] }>((resolve) => socket.once('whiteboard:init', resolve));
        await socket.timeout(30_000).emitWithAck('whiteboard:join', { channelId: channel.id });
        const got = await init;
        joins.push(performance.now() - start);
        if (got.history.length !== size) throw new Error(`init held ${got.history.length} segments, expected ${size}`);
      }
      socket.disconnect();
      console.log(`${String(size).padStart(8)}  ${String(bytes).padStart(9)}  ${(bytes / size).toFixed(1).padStart(8)}  `
        + `${ms(median(reads))} ${ms(median(encodes))} ${ms(median(decodes))} ${ms(median(joins))}`);
    }

    // Relay: one drawer, VIEWERS viewers of the same channel, a segment every 1/60 s.
    const channel = svc.channels.create(owner.id, 'Relevo');
    const drawer = await connect(svc.url, ownerToken);
    sockets.push(drawer);
    await drawer.timeout(10_000).emitWithAck('whiteboard:join', { channelId: channel.id });
    const sentAt = new Map<number, number>();
    const latencies: number[] = [];
    let arrivals = 0;
    for (let i = 0; i < VIEWERS; i++) {
      const user = svc.users.create(`bench_viewer_${i}`, null);
      svc.members.add(channel.id, user.id, 'member');
      const viewer = await connect(svc.url, svc.users.issueToken(user.id));
      sockets.push(viewer);
      viewer.on('whiteboard:draw', ({ segment }: { segment: Segment }) => {
        const at = performance.now();
        const sent = sentAt.get(segment.from.x);
        if (sent !== undefined) latencies.push(at - sent);
        arrivals += 1;
      });
      await viewer.timeout(10_000).emitWithAck('whiteboard:join', { channelId: channel.id });
    }
    const segments = strokes(DRAWS);
    for (let i = 0; i < DRAWS; i++) {
      // The draw's number rides in its start point, so each arrival finds its send time.
      const segment = { ...segments[i]!, from: { x: i, y: segments[i]!.from.y } };
      sentAt.set(i, performance.now());
      drawer.emit('whiteboard:draw', { channelId: channel.id, segment });
      await new Promise((r) => setTimeout(r, 1000 / 60));
    }
    const deadline = performance.now() + 10_000;
    while (arrivals < DRAWS * VIEWERS && performance.now() < deadline) await new Promise((r) => setTimeout(r, 20));
    if (arrivals < DRAWS * VIEWERS) throw new Error(`${arrivals} of ${DRAWS * VIEWERS} draws arrived`);
    console.log(`whiteboard:draw relay, ${DRAWS} segments at 60/s to ${VIEWERS} viewers: n=${latencies.length}  `
      + `p50=${ms(percentile(latencies, 0.5))}  p95=${ms(percentile(latencies, 0.95))}  max=${ms(Math.max(...latencies))}`);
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
