// Picture weight benchmark: what records weigh when every user has a picture of about 199,000
// data-URL characters. "after" is what the service sends now (records carry the picture's URL);
// "before" is the same records with the data URL inline, as they were sent before pictures were
// stored apart, computed from the same run's records.
//
//   npm run bench:pictures -w service -- [--messages 50] [--occupants 10] [--status-changes 20]

import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { parseArgs } from 'node:util';
import sharp from 'sharp';
import { io, type Socket } from 'socket.io-client';
import { loadConfig } from '../src/config.js';
import { startService, type Service } from '../src/service.js';

const { values } = parseArgs({
  options: {
    messages: { type: 'string', default: '50' },
    occupants: { type: 'string', default: '10' },
    'status-changes': { type: 'string', default: '20' },
  },
});
const MESSAGES = Number(values.messages);
const OCCUPANTS = Number(values.occupants);
const STATUS_CHANGES = Number(values['status-changes']);
const TARGET_CHARS = 199_000;

// eslint-disable-next-line @typescript-eslint/no-explicit-any -- payloads are measured, not typed
type Payload = any;

/**
 * A real JPEG whose data URL is TARGET_CHARS long, give or take a base64 quantum: random pixels
 * (side found by bisection) and comment segments making up the rest.
 */
async function bigDataUrl(): Promise<string> {
  const PREFIX = 'data:image/jpeg;base64,';
  const maxBytes = Math.floor((TARGET_CHARS - PREFIX.length) / 4) * 3;
  const encode = async (side: number) => {
    const raw = Buffer.alloc(side * side * 3);
    for (let i = 0; i < raw.length; i++) raw[i] = (i * 2654435761) >>> 24;
    return sharp(raw, { raw: { width: side, height: side, channels: 3 } }).jpeg({ quality: 90 }).toBuffer();
  };
  let lo = 16;
  let hi = 1024;
  let best = await encode(lo);
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    const jpeg = await encode(mid);
    if (jpeg.length <= maxBytes - 8) {
      best = jpeg;
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  // COM segments (0xFFFE, a two-byte length that counts itself) right after the start marker.
  const segments: Buffer[] = [];
  let missing = maxBytes - best.length;
  while (missing > 4) {
    const body = Math.min(missing - 4, 65_533);
    const segment = Buffer.alloc(4 + body, 0x20);
    segment.writeUInt16BE(0xfffe, 0);
    segment.writeUInt16BE(body + 2, 2);
    segments.push(segment);
    missing -= segment.length;
  }
  return PREFIX + Buffer.concat([best.subarray(0, 2), ...segments, best.subarray(2)]).toString('base64');
}

const bytes = (payload: unknown) => Buffer.byteLength(JSON.stringify(payload));
const mb = (n: number) => `${(n / 1e6).toFixed(3)} MB`;
const kb = (n: number) => `${(n / 1e3).toFixed(1)} kB`;
const line = (label: string, before: number, after: number) =>
  console.log(`${label.padEnd(44)} before ${mb(before).padStart(12)}   after ${kb(after).padStart(10)}   ${(before / after).toFixed(0)}x smaller`);

async function connect(svc: Service, token: string): Promise<Socket> {
  const socket = io(svc.url, { path: '/socket.io', auth: { token }, transports: ['websocket'], reconnection: false, forceNew: true });
  await new Promise<void>((resolve, reject) => {
    socket.once('connect', () => resolve());
    socket.once('connect_error', reject);
  });
  return socket;
}

async function main() {
  const dataDir = mkdtempSync(join(tmpdir(), 'zefra-bench-pictures-'));
  const svc = await startService(loadConfig({ ...process.env, ZEFRA_PORT: '0', ZEFRA_DATA_DIR: dataDir, ZEFRA_LOG_LEVEL: 'warn' }));
  const sockets: Socket[] = [];
  try {
    const picture = await bigDataUrl();
    console.log(`zefra picture bench: every user's picture is a ${picture.length}-character data URL`);

    // Users, each with the picture set through the profile route, as the interface sets it.
    const people: { id: string; token: string }[] = [];
    for (let i = 0; i <= OCCUPANTS; i++) {
      const user = svc.users.create(`bench_${i}`, null);
      const token = svc.users.issueToken(user.id);
      const res = await fetch(`${svc.url}/api/auth/profile`, {
        method: 'PATCH',
        headers: { authorization: `Bearer ${token}`, 'content-type': 'application/json' },
        body: JSON.stringify({ avatarUrl: picture }),
      });
      if (!res.ok) throw new Error(`profile answered ${res.status}: ${await res.text()}`);
      people.push({ id: user.id, token });
    }
    const [observer, ...occupants] = people as [{ id: string; token: string }, ...{ id: string; token: string }[]];
    const channel = svc.channels.create(observer.id, 'Banco de imágenes');
    for (const p of occupants) svc.members.add(channel.id, p.id, 'member');
    const room = svc.rooms.create(channel.id, 'Puente', null);
    // Filled through the store: the per-user send limit would otherwise be what gets measured.
    for (let i = 0; i < MESSAGES; i++) svc.chat.add(channel.id, null, occupants[i % occupants.length]!.id, `mensaje ${i}`);

    // The old weight of a record: its picture field holding the data URL instead of the URL.
    const inline = <T extends { avatarUrl: string | null }>(r: T): T => ({ ...r, avatarUrl: r.avatarUrl ? picture : null });

    const watcher = await connect(svc, observer.token);
    sockets.push(watcher);
    const history = await watcher.timeout(10_000).emitWithAck('chat:history', { channelId: channel.id, roomId: null, limit: MESSAGES });
    if (history.error || history.messages.length !== MESSAGES) throw new Error(`history: ${JSON.stringify(history).slice(0, 200)}`);
    line(`chat:history page of ${MESSAGES} messages`, bytes({ ...history, messages: history.messages.map(inline) }), bytes(history));

    const statuses: Payload[] = [];
    watcher.on('channels:status', (s: Payload) => statuses.push(s));
    for (const p of occupants) {
      const s = await connect(svc, p.token);
      sockets.push(s);
      const ack = await s.timeout(10_000).emitWithAck('room:join', { roomId: room.id });
      if (ack.error) throw new Error(`room:join: ${ack.error}`);
    }
    const full = async () => {
      for (let i = 0; i < 200; i++) {
        const last = statuses.at(-1);
        if (last?.[room.id]?.members.length === OCCUPANTS) return last;
        await new Promise((r) => setTimeout(r, 20));
      }
      throw new Error('channels:status never showed every occupant');
    };
    const status = await full();
    const inlineStatus = (s: Payload) => Object.fromEntries(Object.entries(s).map(([id, e]: [string, Payload]) => [id, { ...e, members: e.members.map(inline) }]));
    line(`channels:status with ${OCCUPANTS} occupants`, bytes(inlineStatus(status)), bytes(status));

    // Status changes of one occupant: what every other member of the channel receives.
    const received: { event: string; payload: Payload }[] = [];
    watcher.onAny((event, payload) => received.push({ event, payload }));
    const changer = sockets[1]!;
    for (let i = 0; i < STATUS_CHANGES; i++) {
      changer.emit('user:status', { status: i % 2 ? 'online' : 'dnd' });
      // Apart by more than the service's spacing of announcements, so each change goes out.
      await new Promise((r) => setTimeout(r, 250));
    }
    await new Promise((r) => setTimeout(r, 300));
    let before = 0;
    let after = 0;
    for (const { event, payload } of received) {
      after += bytes(payload);
      before += bytes(event === 'channels:status' ? inlineStatus(payload) : payload);
    }
    line(`${STATUS_CHANGES} status changes, to one other member`, before, after);
    console.log(`(${received.length} events received for the status changes)`);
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
