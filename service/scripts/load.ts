// Load check: N simulated clients over the real socket.io client against a real service (started
// here on a free port with a temporary data folder, or an existing one given by --url).
// Prints room:join acknowledgement latency and channels:status fan-out latency (p50, p99).
//
//   npm run load -w service -- [--clients 50] [--rooms 5] [--moves 20] [--url http://127.0.0.1:8787]

import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { parseArgs } from 'node:util';
import { io, type Socket } from 'socket.io-client';
import { loadConfig } from '../src/config.js';
import { startService } from '../src/service.js';

const { values } = parseArgs({
  options: {
    clients: { type: 'string', default: process.env.LOAD_CLIENTS ?? '50' },
    rooms: { type: 'string', default: '5' },
    moves: { type: 'string', default: '20' },
    url: { type: 'string' },
  },
});
const N = Number(values.clients);
const ROOMS = Number(values.rooms);
const MOVES = Number(values.moves);
if (!(N >= 2 && ROOMS >= 2 && MOVES >= 1)) {
  console.error('need --clients >= 2, --rooms >= 2, --moves >= 1');
  process.exit(2);
}

function percentile(samples: number[], p: number): number {
  const sorted = [...samples].sort((a, b) => a - b);
  return sorted[Math.max(0, Math.ceil(p * sorted.length) - 1)]!;
}

function summary(label: string, samples: number[]): string {
  const f = (x: number) => x.toFixed(1).padStart(7);
  return `${label.padEnd(34)} n=${String(samples.length).padStart(5)}  p50=${f(percentile(samples, 0.5))} ms  `
    + `p99=${f(percentile(samples, 0.99))} ms  max=${f(Math.max(...samples))} ms`;
}

async function post(base: string, path: string, body: unknown, token?: string) {
  const res = await fetch(base + path, {
    method: 'POST',
    headers: { 'content-type': 'application/json', ...(token ? { authorization: `Bearer ${token}` } : {}) },
    body: JSON.stringify(body),
  });
  if (!res.ok) throw new Error(`${path} answered ${res.status}: ${await res.text()}`);
  return res.json() as Promise<any>; // eslint-disable-line @typescript-eslint/no-explicit-any -- answers are read loosely by the load run
}

interface Sim {
  userId: string;
  username: string;
  token: string;
  socket: Socket;
  /** Called with every channels:status this client receives. */
  onStatus?: (status: Record<string, { members: { userId: string }[] }>) => void;
}

async function main() {
  let base = values.url;
  let stop = async () => {};
  if (!base) {
    const dataDir = mkdtempSync(join(tmpdir(), 'zefra-load-'));
    // Every simulated client registers from loopback.
    const svc = await startService(loadConfig({
      ...process.env, ZEFRA_PORT: '0', ZEFRA_DATA_DIR: dataDir, ZEFRA_LOG_LEVEL: 'warn', ZEFRA_SIGNUPS_PER_HOUR: '100000',
    }));
    base = svc.url;
    stop = async () => {
      await svc.close();
      rmSync(dataDir, { recursive: true, force: true });
    };
  }
  const tag = Date.now().toString(36);
  const started = performance.now();

  const sims: Sim[] = [];
  for (let i = 0; i < N; i++) {
    const r = await post(base, '/api/auth/register', { username: `load_${tag}_${i}`, password: 'load-test-pass' });
    sims.push({ userId: r.user.id, username: r.user.username, token: r.token, socket: undefined as unknown as Socket });
  }
  const owner = sims[0]!;
  const channel = await post(base, '/api/channels', { name: `Carga ${tag}` }, owner.token);
  const rooms: string[] = [];
  for (let r = 0; r < ROOMS; r++) rooms.push((await post(base, `/api/channels/${channel.id}/rooms`, { name: `Sala ${r}`, parentId: null }, owner.token)).id);
  for (const s of sims.slice(1)) await post(base, '/api/channels/join', { invite_code: channel.invite_code }, s.token);

  await Promise.all(sims.map((s) => new Promise<void>((resolve, reject) => {
    s.socket = io(base!, { path: '/socket.io', auth: { token: s.token }, transports: ['websocket'], reconnection: false, forceNew: true });
    s.socket.on('channels:status', (status) => s.onStatus?.(status));
    s.socket.once('connect', () => resolve());
    s.socket.once('connect_error', reject);
  })));
  const setupMs = performance.now() - started;

  // Everyone joins at once, spread over the rooms.
  const joinLatency: number[] = [];
  const roomIndex = sims.map((_, i) => i % ROOMS);
  await Promise.all(sims.map(async (s, i) => {
    const t0 = performance.now();
    const ack = await s.socket.timeout(30_000).emitWithAck('room:join', { roomId: rooms[i % ROOMS] });
    if (ack.error) throw new Error(`join refused: ${ack.error}`);
    joinLatency.push(performance.now() - t0);
  }));

  // One client at a time moves to the next room; time until every other member sees it.
  const fanout: number[] = [];
  const moveAck: number[] = [];
  for (let m = 0; m < MOVES; m++) {
    const who = (m * 7 + 1) % N;
    const mover = sims[who]!;
    roomIndex[who] = (roomIndex[who]! + 1) % ROOMS;
    const target = rooms[roomIndex[who]!]!;
    const others = sims.filter((s) => s !== mover);
    const t0 = performance.now();
    const seen = Promise.all(others.map((s) => new Promise<void>((resolve) => {
      s.onStatus = (status) => {
        if (status[target]?.members.some((x) => x.userId === mover.userId)) {
          fanout.push(performance.now() - t0);
          s.onStatus = undefined;
          resolve();
        }
      };
    })));
    const ack = await mover.socket.timeout(30_000).emitWithAck('room:join', { roomId: target });
    moveAck.push(performance.now() - t0);
    if (ack.error) throw new Error(`move refused: ${ack.error}`);
    await seen;
  }

  const rss = process.memoryUsage().rss / 1024 / 1024;
  console.log(`zefra load: ${N} clients, ${ROOMS} rooms, ${MOVES} moves, service ${values.url ? values.url : 'in-process'}`);
  console.log(`setup (register, join channel, connect) ${setupMs.toFixed(0)} ms`);
  console.log(summary('room:join ack (all at once)', joinLatency));
  console.log(summary('room:join ack (single move)', moveAck));
  console.log(summary(`channels:status fan-out (${N - 1}/move)`, fanout));
  console.log(`RSS of this process ${rss.toFixed(0)} MB${values.url ? ' (load clients only)' : ' (service and clients together)'}`);

  for (const s of sims) s.socket.disconnect();
  await stop();
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
