// The faults a soak deals out: the service killed and started again, its media worker killed
// under live rooms, one user's network cut, and a burst of malformed socket payloads.
import { io } from 'socket.io-client';
import { until } from '../../tests/lib/wait.mjs';
import { dropWebSockets } from './probes.mjs';
import { workerPids } from './service-metrics.mjs';

export const FAULT_KINDS = ['service-kill', 'worker-kill', 'network-cut', 'malformed-burst'];

async function serviceKill(world) {
  await world.svc.kill();
  await world.svc.start();
  return 'service killed (SIGKILL) and started again';
}

async function workerKill(world) {
  const before = workerPids(world.svc.pid);
  if (!before.length) throw new Error('no mediasoup worker under the service');
  for (const pid of before) process.kill(pid, 'SIGKILL');
  await until(() => {
    const now = workerPids(world.svc.pid);
    return now.length && now.every((p) => !before.includes(p));
  }, 15000);
  return `worker ${before.join(',')} killed (SIGKILL)`;
}

/**
 * The page goes offline (DevTools network emulation) and its live WebSockets are dropped, as a
 * lost link ends them; it stays cut until it shows the connection notice and a moment after.
 */
async function networkCut(world, rnd) {
  const user = rnd.pick(world.users);
  const offline = (on) => user.cdp.send('Network.emulateNetworkConditions', { offline: on, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
  await user.cdp.send('Network.enable');
  await offline(true);
  try {
    await dropWebSockets(user.page);
    await user.page.locator('.connection-notice').waitFor({ timeout: 25000 });
    await user.page.waitForTimeout(2000); // a cut that lasts, not a blink
  } finally {
    await offline(false);
  }
  return `network of ${user.name} cut`;
}

/** Payloads a confused or hostile client sends: wrong types, huge strings, unknown events. */
export function malformedPayloads(channelId) {
  const huge = 'x'.repeat(200_000);
  const deep = JSON.parse('['.repeat(500) + ']'.repeat(500));
  return [
    ['chat:send'], ['chat:send', null], ['chat:send', 42], ['chat:send', 'hola'], ['chat:send', [1, 2, 3]],
    ['chat:send', { channelId: 5, content: 'x' }], ['chat:send', { channelId, content: huge }], ['chat:send', { channelId, content: { a: 1 } }],
    ['chat:history', { channelId, limit: -1 }], ['chat:history', { channelId, before: 'not a date' }], ['chat:history', { channelId: huge }],
    ['room:join', { roomId: [] }], ['room:join', { roomId: huge }], ['room:leave', null],
    ['dm:send', { toUserId: 'nobody', content: 'x' }], ['dm:send', { toUserId: channelId, content: huge }],
    ['user:status', { status: 'flying' }], ['user:status', { status: null }], ['user:profile-updated', { newUsername: huge }],
    ['voice:produce', { kind: 'audio', rtpParameters: deep }], ['zz:unknown', { a: 1 }], ['', {}], ['__proto__', { polluted: true }],
    ['constructor', 1], ['chat:typing', { channelId, typing: 'yes' }],
  ];
}

async function malformedBurst(world) {
  const token = world.fuzzToken;
  const socket = io(world.svc.origin, { auth: { token }, transports: ['websocket'], reconnection: false, forceNew: true });
  await new Promise((resolve, reject) => {
    socket.once('connect', resolve);
    socket.once('connect_error', reject);
  });
  let sent = 0;
  const acks = [];
  for (let round = 0; round < 4; round++) {
    for (const [event, ...args] of malformedPayloads(world.channel.id)) {
      // socket.io-client refuses to emit its own reserved names; those go as plain data.
      try {
        if (round % 2) acks.push(socket.timeout(5000).emitWithAck(event, ...args).catch(() => null));
        else socket.emit(event, ...args);
        sent += 1;
      } catch {
        /* a name the client will not send */
      }
    }
  }
  await Promise.all(acks);
  // Over the service's message size limit: the service drops this client.
  const dropped = new Promise((r) => socket.once('disconnect', r));
  socket.emit('chat:send', { channelId: world.channel.id, content: 'y'.repeat(3_000_000) });
  await Promise.race([dropped, new Promise((r) => setTimeout(r, 5000))]);
  socket.close();
  const health = await fetch(`${world.svc.origin}/api/health`);
  if (!health.ok) throw new Error(`service unhealthy after the burst: ${health.status}`);
  return `${sent} malformed payloads and one oversized one sent`;
}

const FAULTS = { 'service-kill': serviceKill, 'worker-kill': workerKill, 'network-cut': networkCut, 'malformed-burst': malformedBurst };

export async function runFault(kind, world, rnd) {
  const fn = FAULTS[kind];
  if (!fn) throw new Error(`unknown fault ${kind}`);
  return fn(world, rnd);
}
