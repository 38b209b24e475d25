// Flood probe: one member of a room fires relayed events as fast as the socket takes them, and the
// others count what reaches them. Runs against a service started here (free port, temporary data
// folder) or an existing one given by --url. Prints, per case, what got through to the room mate
// in each second after the flood began, and the bytes each other member received; figures only,
// nothing is asserted.
//
//   npm run flood -w service -- [--url http://127.0.0.1:8787] [--burst 200] [--cycles 50] [--flips 50]

import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { parseArgs } from 'node:util';
import { io, type Socket } from 'socket.io-client';
import { loadConfig } from '../src/config.js';
import { startService } from '../src/service.js';

const { values } = parseArgs({
  options: {
    url: { type: 'string' },
    burst: { type: 'string', default: '200' },
    cycles: { type: 'string', default: '50' },
    flips: { type: 'string', default: '50' },
  },
});
const BURST = Number(values.burst);
const CYCLES = Number(values.cycles);
const FLIPS = Number(values.flips);
if (!(BURST >= 1 && CYCLES >= 1 && FLIPS >= 1)) {
  console.error('need --burst, --cycles and --flips >= 1');
  process.exit(2);
}
// What arrives later than this after the flood's last emit is not counted.
const TAIL_MS = 1500;

// eslint-disable-next-line @typescript-eslint/no-explicit-any -- answers are read loosely by the probe
type Loose = any;

async function post(base: string, path: string, body: unknown, token?: string): Promise<Loose> {
  const res = await fetch(base + path, {
    method: 'POST',
    headers: { 'content-type': 'application/json', ...(token ? { authorization: `Bearer ${token}` } : {}) },
    body: JSON.stringify(body),
  });
  if (!res.ok) throw new Error(`${path} answered ${res.status}: ${await res.text()}`);
  return res.json();
}

/** A member that counts every event and the bytes of every packet it receives. */
class Member {
  socket!: Socket;
  events: { event: string; at: number }[] = [];
  bytes = 0;

  constructor(readonly userId: string, readonly token: string) {}

  async connect(base: string): Promise<void> {
    this.socket = io(base, { path: '/socket.io', auth: { token: this.token }, transports: ['websocket'], reconnection: false, forceNew: true });
    this.socket.onAny((event: string) => this.events.push({ event, at: performance.now() }));
    await new Promise<void>((resolve, reject) => {
      this.socket.once('connect', () => resolve());
      this.socket.once('connect_error', reject);
    });
    this.socket.io.engine.on('packet', (p: { data?: unknown }) => {
      if (typeof p.data === 'string') this.bytes += Buffer.byteLength(p.data);
      else if (p.data instanceof ArrayBuffer || ArrayBuffer.isView(p.data)) this.bytes += (p.data as ArrayBuffer).byteLength;
    });
  }

  request(event: string, payload: unknown): Promise<Loose> {
    return this.socket.timeout(10_000).emitWithAck(event, payload);
  }

  reset(): void {
    this.events = [];
    this.bytes = 0;
  }
}

interface Case {
  name: string;
  /** Events that count as having got through to the room mate. */
  watch: string[];
  run(flooder: Member): Promise<{ sent: number; refused: number }>;
}

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

function report(c: Case, sent: number, refused: number, started: number, mate: Member, bystander: Member): void {
  const through = mate.events.filter((e) => c.watch.includes(e.event));
  const seconds = Math.max(1, Math.ceil((Math.max(started, ...through.map((e) => e.at)) - started) / 1000));
  const perSecond = new Array<number>(seconds).fill(0);
  for (const e of through) perSecond[Math.min(seconds - 1, Math.floor((e.at - started) / 1000))]! += 1;
  const byEvent = c.watch.map((name) => `${name} ${through.filter((e) => e.event === name).length}`).join(', ');
  console.log(`${c.name}`);
  console.log(`  sent ${sent}${refused ? `, refused ${refused}` : ''}; reached the room mate: ${byEvent}`);
  console.log(`  per second since the flood began: [${perSecond.join(', ')}]`);
  console.log(`  bytes received: room mate ${mate.bytes}, channel member outside the room ${bystander.bytes}`);
}

async function main() {
  let base = values.url;
  let stop = async () => {};
  if (!base) {
    const dataDir = mkdtempSync(join(tmpdir(), 'zefra-flood-'));
    const svc = await startService(loadConfig({ ...process.env, ZEFRA_PORT: '0', ZEFRA_DATA_DIR: dataDir, ZEFRA_LOG_LEVEL: 'warn' }));
    base = svc.url;
    stop = async () => {
      await svc.close();
      rmSync(dataDir, { recursive: true, force: true });
    };
  }
  const tag = Date.now().toString(36);
  const members: Member[] = [];
  for (const who of ['flooder', 'mate', 'bystander']) {
    const r = await post(base, '/api/auth/register', { username: `flood_${who}_${tag}`, password: 'flood-test-pass' });
    members.push(new Member(r.user.id, r.token));
  }
  const [flooder, mate, bystander] = members as [Member, Member, Member];
  const channel = await post(base, '/api/channels', { name: `Flood ${tag}` }, flooder.token);
  const roomId = (await post(base, `/api/channels/${channel.id}/rooms`, { name: 'Sala', parentId: null }, flooder.token)).id as string;
  for (const m of [mate, bystander]) await post(base, '/api/channels/join', { invite_code: channel.invite_code }, m.token);
  for (const m of members) await m.connect(base);
  for (const m of [flooder, mate]) {
    const ack = await m.request('room:join', { roomId });
    if (ack.error) throw new Error(`join refused: ${ack.error}`);
  }
  for (const m of [flooder, mate]) await m.request('chat:join', { channelId: channel.id, roomId: null });

  const fire = (event: string, payload: (i: number) => unknown) => async (m: Member) => {
    for (let i = 0; i < BURST; i++) m.socket.emit(event, payload(i));
    return { sent: BURST, refused: 0 };
  };
  const cases: Case[] = [
    { name: `${BURST} × ptt:beep`, watch: ['ptt:beep'], run: fire('ptt:beep', () => ({ roomId })) },
    { name: `${BURST} × user:speaking`, watch: ['user:speaking'], run: fire('user:speaking', (i) => ({ roomId, speaking: i % 2 === 0 })) },
    { name: `${BURST} × chat:typing`, watch: ['chat:typing'], run: fire('chat:typing', (i) => ({ channelId: channel.id, roomId: null, typing: i % 2 === 0 })) },
    {
      name: `${CYCLES} join/leave cycles`,
      watch: ['room:user-joined', 'room:user-left', 'sfx:connect', 'sfx:disconnect', 'channels:status'],
      run: async (m) => {
        let refused = 0;
        const t0 = performance.now();
        for (let i = 0; i < CYCLES; i++) {
          const ack = await m.request('room:leave', { roomId });
          if (ack.error && ack.error !== 'not_in_room') refused++;
          const joined = await m.request('room:join', { roomId });
          if (joined.error) refused++;
        }
        console.log(`  (${CYCLES} cycles took ${(performance.now() - t0).toFixed(0)} ms)`);
        return { sent: CYCLES * 2, refused };
      },
    },
    {
      name: `${FLIPS} status flips`,
      watch: ['presence:update', 'user:status-changed', 'channels:status'],
      run: async (m) => {
        for (let i = 0; i < FLIPS; i++) m.socket.emit('user:status', { status: i % 2 === 0 ? 'dnd' : 'online' });
        return { sent: FLIPS, refused: 0 };
      },
    },
    {
      name: `${FLIPS} voice-state flips`,
      watch: ['user:voice-state', 'channels:status'],
      run: async (m) => {
        for (let i = 0; i < FLIPS; i++) m.socket.emit('user:voice-state', { roomId, muted: i % 2 === 0, deafened: false });
        return { sent: FLIPS, refused: 0 };
      },
    },
  ];

  console.log(`zefra flood: one member floods, a room mate and a channel member outside the room count; service ${values.url ?? 'in-process'}`);
  for (const c of cases) {
    // Budgets of the previous case refill before the next one starts.
    await sleep(3000);
    // Back in the room, as a cycle case may have left the flooder out.
    await flooder.request('room:join', { roomId });
    await sleep(500);
    for (const m of members) m.reset();
    const started = performance.now();
    const { sent, refused } = await c.run(flooder);
    await sleep(TAIL_MS);
    report(c, sent, refused, started, mate, bystander);
  }

  for (const m of members) m.socket.disconnect();
  await stop();
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
