import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import assert from 'node:assert/strict';
import { after, before } from 'node:test';
import { io, type Socket } from 'socket.io-client';
import { loadConfig } from '../src/config.js';
import type { HttpLogOptions } from '../src/http/app.js';
import { startService, type Service } from '../src/service.js';

/** Small plugins made for the tests, so no test depends on the repository's example plugins. */
export const FIXTURE_PLUGINS = fileURLToPath(new URL('./fixtures/plugins', import.meta.url));

export interface TestService extends Service {
  stop(): Promise<void>;
}

/** A real service on an ephemeral port with its own data folder and SFU worker; `logs` can catch its log lines. */
export async function startTestService(env: Record<string, string> = {}, logs: HttpLogOptions = {}): Promise<TestService> {
  const dataDir = mkdtempSync(join(tmpdir(), 'zefra-svc-test-'));
  const config = loadConfig({
    ...process.env,
    ZEFRA_PORT: '0',
    ZEFRA_PLUGIN_PORT: '0',
    ZEFRA_PLUGINS_DIR: FIXTURE_PLUGINS,
    ZEFRA_DATA_DIR: dataDir,
    ZEFRA_LOG_LEVEL: process.env.ZEFRA_TEST_LOG_LEVEL ?? 'silent',
    // Every test account comes from loopback; a file that tests the bound sets its own.
    ZEFRA_SIGNUPS_PER_HOUR: '100000',
    ...env,
  });
  const svc = await startService(config, logs);
  return Object.assign(svc, {
    async stop() {
      await svc.close();
      rmSync(dataDir, { recursive: true, force: true });
    },
  });
}

/**
 * One service for the tests of a file: started before them, stopped after them together with
 * every client connected through `connect` or handed to `adopt`. `svc` stands for the running
 * service from the first test on.
 */
export function serviceForTests(env: Record<string, string> = {}): {
  svc: TestService;
  connect(user: TestUser): Promise<Client>;
  adopt(client: Client): void;
} {
  let running: TestService | null = null;
  const clients: Client[] = [];
  before(async () => {
    running = await startTestService(env);
  });
  after(async () => {
    for (const c of clients) c.close();
    await running?.stop();
  });
  const started = (): TestService => {
    if (!running) throw new Error('the service starts in the before hook');
    return running;
  };
  const svc = new Proxy({} as TestService, { get: (_target, key) => Reflect.get(started(), key) });
  return {
    svc,
    async connect(user) {
      const c = await connectClient(started(), user);
      clients.push(c);
      return c;
    },
    adopt(client) {
      clients.push(client);
    },
  };
}

// Payloads the tests read are checked by their assertions rather than by types.
// eslint-disable-next-line @typescript-eslint/no-explicit-any -- the one loose type of the tests
export type Payload = any;

export interface Answer {
  status: number;
  body: Payload;
  headers: Headers;
}

export async function api(svc: { url: string }, method: string, path: string, body?: unknown, token?: string): Promise<Answer> {
  const headers: Record<string, string> = {};
  if (body !== undefined) headers['content-type'] = 'application/json';
  if (token) headers.authorization = `Bearer ${token}`;
  const res = await fetch(svc.url + path, { method, headers, body: body === undefined ? undefined : JSON.stringify(body) });
  const text = await res.text();
  let parsed: unknown = text;
  try {
    parsed = text ? JSON.parse(text) : undefined;
  } catch {
    // HTML pages stay text
  }
  return { status: res.status, body: parsed, headers: res.headers };
}

let counter = 0;
export function uniqueName(prefix = 'user'): string {
  counter += 1;
  return `${prefix}${counter}_${process.pid % 1000}`;
}

export interface TestUser {
  id: string;
  username: string;
  token: string;
}

/** Signs up through the development Google broker, the way the desktop client does. */
export async function signUpViaBroker(svc: { url: string }, username = uniqueName()): Promise<TestUser> {
  const sessionId = crypto.randomUUID();
  const page = await fetch(`${svc.url}/api/auth/google/start?session_id=${sessionId}`);
  if (page.status !== 200) throw new Error(`start page answered ${page.status}`);
  const done = await fetch(`${svc.url}/api/auth/google/complete`, {
    method: 'POST',
    headers: { 'content-type': 'application/x-www-form-urlencoded' },
    body: new URLSearchParams({ session_id: sessionId, username }).toString(),
  });
  if (done.status !== 200) throw new Error(`complete answered ${done.status}: ${await done.text()}`);
  const poll = await api(svc, 'GET', `/api/auth/google/poll?session_id=${sessionId}`);
  if (poll.body?.status !== 'done') throw new Error(`poll answered ${JSON.stringify(poll.body)}`);
  return { id: poll.body.user.id, username: poll.body.user.username, token: poll.body.token };
}

export async function register(svc: { url: string }, username = uniqueName()): Promise<TestUser> {
  const res = await api(svc, 'POST', '/api/auth/register', { username, password: 'correct horse 1' });
  if (res.status !== 201) throw new Error(`register answered ${res.status} ${JSON.stringify(res.body)}`);
  return { id: res.body.user.id, username, token: res.body.token };
}

export async function createChannel(svc: { url: string }, owner: TestUser, name = 'Escuadra') {
  const res = await api(svc, 'POST', '/api/channels', { name }, owner.token);
  if (res.status !== 201) throw new Error(`create channel answered ${res.status}`);
  return res.body as { id: string; invite_code: string };
}

export async function joinChannel(svc: { url: string }, user: TestUser, inviteCode: string) {
  const res = await api(svc, 'POST', '/api/channels/join', { invite_code: inviteCode }, user.token);
  if (res.status !== 200) throw new Error(`join answered ${res.status}`);
  return res.body;
}

export async function createRoom(svc: { url: string }, owner: TestUser, channelId: string, name = 'Sala', parentId: string | null = null) {
  const res = await api(svc, 'POST', `/api/channels/${channelId}/rooms`, { name, parentId }, owner.token);
  if (res.status !== 201) throw new Error(`create room answered ${res.status} ${JSON.stringify(res.body)}`);
  return res.body as { id: string };
}

/** A socket.io client that records every event it receives. */
export class Client {
  readonly socket: Socket;
  readonly events: { event: string; payload: Payload; at: number }[] = [];
  private waiters: { event: string; pred: (p: Payload) => boolean; resolve: (p: Payload) => void }[] = [];

  /**
   * `localAddress` connects from another loopback address (127.0.0.2…), as a second computer would;
   * `reconnect` lets socket.io-client reconnect on its own after a lost connection, as the interface does.
   */
  constructor(
    url: string,
    token: string | undefined,
    opts: { transports?: string[]; connect?: boolean; localAddress?: string; reconnect?: boolean } = {},
  ) {
    this.socket = io(url, {
      path: '/socket.io',
      auth: token === undefined ? {} : { token },
      transports: opts.transports ?? ['websocket'],
      ...(opts.localAddress === undefined ? {} : { localAddress: opts.localAddress }),
      reconnection: opts.reconnect ?? false,
      forceNew: true,
      autoConnect: opts.connect ?? true,
    });
    this.socket.onAny((event, payload) => {
      this.events.push({ event, payload, at: performance.now() });
      for (const w of [...this.waiters]) {
        if (w.event === event && w.pred(payload)) {
          this.waiters.splice(this.waiters.indexOf(w), 1);
          w.resolve(payload);
        }
      }
    });
  }

  connected(): Promise<void> {
    if (this.socket.connected) return Promise.resolve();
    return new Promise((resolve, reject) => {
      this.socket.once('connect', () => resolve());
      this.socket.once('connect_error', (err) => reject(err));
    });
  }

  /** Resolves with the first matching event, also one already received since `since`. */
  next(event: string, pred: (p: Payload) => boolean = () => true, timeoutMs = 3000, since = 0): Promise<Payload> {
    const seen = this.events.slice(since).find((e) => e.event === event && pred(e.payload));
    if (seen) return Promise.resolve(seen.payload);
    return new Promise((resolve, reject) => {
      const waiter = { event, pred, resolve: (p: Payload) => { clearTimeout(timer); resolve(p); } };
      const timer = setTimeout(() => {
        this.waiters.splice(this.waiters.indexOf(waiter), 1);
        reject(new Error(`timed out waiting for ${event}`));
      }, timeoutMs);
      this.waiters.push(waiter);
    });
  }

  mark(): number {
    return this.events.length;
  }

  received(event: string, since = 0): Payload[] {
    return this.events.slice(since).filter((e) => e.event === event).map((e) => e.payload);
  }

  request(event: string, payload?: unknown, timeoutMs = 5000): Promise<Payload> {
    return this.socket.timeout(timeoutMs).emitWithAck(event, payload);
  }

  send(event: string, payload?: unknown): void {
    this.socket.emit(event, payload);
  }

  close(): void {
    this.socket.disconnect();
  }
}

export async function connectClient(svc: { url: string }, user: TestUser): Promise<Client> {
  const c = new Client(svc.url, user.token);
  await c.connected();
  return c;
}

/** Lets in-flight events arrive before checking that something did NOT happen. */
export function settle(ms = 150): Promise<void> {
  return new Promise((r) => setTimeout(r, ms));
}

/** Parameters a browser's mediasoup-client would send for an Opus microphone track. */
export function opusRtpParameters(ssrc: number) {
  return {
    mid: String(ssrc),
    codecs: [{
      mimeType: 'audio/opus', payloadType: 111, clockRate: 48000, channels: 2,
      parameters: { minptime: 10, useinbandfec: 1 }, rtcpFeedback: [],
    }],
    headerExtensions: [],
    encodings: [{ ssrc, maxBitrate: 64000 }],
    rtcp: { cname: `cname-${ssrc}`, reducedSize: true },
  };
}

export const clientDtls = {
  role: 'client',
  fingerprints: [{ algorithm: 'sha-256', value: Array.from({ length: 32 }, (_, i) => (i * 7 % 256).toString(16).padStart(2, '0').toUpperCase()).join(':') }],
};

let nextSsrc = 20000;

/**
 * What a voice client does on entering a room: joins, makes and connects both transports and,
 * with `produce`, sends audio. Answers the join, the transports and the producer's id.
 */
export async function voiceUp(c: Client, roomId: string, produce: boolean) {
  const join = await c.request('room:join', { roomId });
  assert.equal(join.error, undefined, JSON.stringify(join));
  const send = await c.request('transport:create', { roomId, direction: 'send' });
  const recv = await c.request('transport:create', { roomId, direction: 'recv' });
  for (const t of [send, recv]) {
    assert.equal(t.error, undefined, JSON.stringify(t));
    assert.ok(t.id && t.iceParameters && t.dtlsParameters && Array.isArray(t.iceCandidates));
    assert.deepEqual(await c.request('transport:connect', { transportId: t.id, dtlsParameters: clientDtls }), { ok: true });
  }
  let producerId: string | undefined;
  if (produce) {
    const p = await c.request('transport:produce', { transportId: send.id, kind: 'audio', rtpParameters: opusRtpParameters(nextSsrc++), roomId });
    assert.equal(p.error, undefined, JSON.stringify(p));
    producerId = p.id;
  }
  return { join, send, recv, producerId, caps: join.rtpCapabilities };
}
