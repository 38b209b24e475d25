// For tests: a plugin frame's window that records what the bridge posts, and bridge dependencies
// with a clock the test moves and a service the test answers.
import { vi } from 'vitest';
import type { BridgeDeps } from '../bridge/methods';
import type { PluginBridge } from '../bridge/PluginBridge';
import type { ToPlugin } from '../bridge/protocol';
import { validateManifest, type PluginManifest } from '../manifest';

export function testManifest(patch: Record<string, unknown> = {}): PluginManifest {
  const r = validateManifest({
    id: 'tech.zefra.probe',
    name: 'Sonda',
    version: '1.0.0',
    apiVersion: 1,
    entry: 'index.html',
    surfaces: ['canvas'],
    ...patch,
  });
  if (!r.ok) throw new Error(r.problems.join('\n'));
  return r.manifest;
}

export function fakeFrameWindow() {
  const posted: ToPlugin[] = [];
  const win = {
    postMessage: vi.fn((message: ToPlugin, target: string) => {
      if (target !== '*') throw new Error(`target origin ${target}`);
      // What the frame receives is a copy, as the messaging makes it.
      posted.push(JSON.parse(JSON.stringify(message)) as ToPlugin);
    }),
  };
  return { win: win as unknown as Window, posted, raw: win };
}

export function fakeDeps(over: Partial<BridgeDeps> = {}) {
  const clock = { now: 1_000_000 };
  const toasts: { message: string; source: string }[] = [];
  const deps: BridgeDeps = {
    token: () => 'tok',
    isDevPlugin: () => false,
    context: (channelId) => ({ serverId: channelId, member: { id: 'u1', username: 'ana', role: 'admin' }, theme: { '--zefra-accent': '#5865f2' }, locale: 'es' }),
    toast: (message, source) => {
      toasts.push({ message, source });
    },
    channelMembers: vi.fn(async () => []),
    service: {
      dataGet: vi.fn(async () => ({ value: null })),
      dataPut: vi.fn(async () => undefined),
      dataDelete: vi.fn(async () => undefined),
      members: vi.fn(async () => []),
    },
    fetch: vi.fn(async () => new Response('')),
    now: () => clock.now,
    warn: vi.fn(),
    error: vi.fn(),
    ...over,
  };
  return { deps, clock, toasts };
}

/** Lets the bridge's pending work (promises, streams) finish. */
export async function flush(rounds = 20): Promise<void> {
  for (let i = 0; i < rounds; i++) await new Promise<void>((r) => queueMicrotask(r));
}

let seq = 0;

/** What the frame got back for one request, read loosely as a plugin reads it. */
export interface Answer {
  zefra: string;
  requestId?: string;
  result?: unknown;
  error?: { code: string; message: string };
}

/** Sends one request as the frame would and answers what the bridge posted back for it. */
export async function call(bridge: PluginBridge, win: Window, posted: ToPlugin[], method: unknown, params?: unknown): Promise<Answer | undefined> {
  const requestId = `r${++seq}`;
  bridge.receive({ source: win, data: { zefra: 'rpc', requestId, method, params } } as MessageEvent);
  await flush();
  return posted.find((m) => 'requestId' in m && m.requestId === requestId);
}
