import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { HostEvent, UpdateCheck, ZefraHost } from '../host';
import { JUST_UPDATED_KEY, startUpdateFlow } from './updateFlow';
import { useUpdateStore, type UpdateStatus } from './updateStore';

function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

function memoryStorage(entries: Record<string, string> = {}): Storage {
  const map = new Map(Object.entries(entries));
  return {
    get length() {
      return map.size;
    },
    key: (i) => [...map.keys()][i] ?? null,
    getItem: (k) => map.get(k) ?? null,
    setItem: (k, v) => void map.set(k, String(v)),
    removeItem: (k) => void map.delete(k),
    clear: () => map.clear(),
  };
}

type Handler = (e: HostEvent) => void;

/** A host whose updater answers when the test says so. */
function fakeHost(label = 'main') {
  const handlers = new Map<string, Set<Handler>>();
  const check = deferred<UpdateCheck>();
  const install = deferred<null>();
  const listenAnswer = deferred<void>();
  listenAnswer.resolve();
  const rig = {
    check,
    install,
    listenGate: listenAnswer.promise,
    relaunch: vi.fn(async (): Promise<null> => null),
    host: null as unknown as ZefraHost,
    send(event: string, payload: unknown) {
      for (const h of [...(handlers.get(event) ?? [])]) h({ event, payload });
    },
    listening: (event: string) => handlers.get(event)?.size ?? 0,
  };
  const listen = vi.fn(async (event: string, h: Handler) => {
    await rig.listenGate;
    const set = handlers.get(event) ?? new Set<Handler>();
    handlers.set(event, set);
    set.add(h);
    return () => void set.delete(h);
  });
  rig.host = {
    listen,
    window: { label },
    updater: { check: vi.fn(() => check.promise), install: vi.fn(() => install.promise) },
    process: { relaunch: (...args: []) => rig.relaunch(...args) },
  } as unknown as ZefraHost;
  window.__ZEFRA_HOST__ = rig.host;
  return rig;
}

const flush = () => new Promise<void>((r) => setTimeout(r, 0));
const initial = useUpdateStore.getState();
let seen: UpdateStatus[];
let stopWatching: () => void;
let errors: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  useUpdateStore.setState(initial, true);
  seen = [];
  stopWatching = useUpdateStore.subscribe((s, prev) => {
    if (s.status !== prev.status) seen.push(s.status);
  });
  errors = vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  stopWatching();
  vi.restoreAllMocks();
  delete window.__ZEFRA_HOST__;
});

describe('updateFlow', () => {
  it('up to date: checks once, goes back to idle and stops listening', async () => {
    const rig = fakeHost();
    const storage = memoryStorage();
    startUpdateFlow(storage);
    await flush();
    expect(rig.listening('updater:status')).toBe(1);
    expect(useUpdateStore.getState().status).toBe('checking');
    rig.check.resolve({ available: false, status: 'UPTODATE' });
    await flush();
    expect(seen).toEqual(['checking', 'idle']);
    expect(rig.host.updater.check).toHaveBeenCalledTimes(1);
    expect(rig.host.updater.install).not.toHaveBeenCalled();
    expect(rig.listening('updater:status')).toBe(0);
    expect(rig.listening('updater:progress')).toBe(0);
    expect(storage.getItem(JUST_UPDATED_KEY)).toBeNull();
    expect(errors).not.toHaveBeenCalled();
  });

  it('an update: installs, follows the events, marks the run and relaunches once', async () => {
    const rig = fakeHost();
    const storage = memoryStorage();
    startUpdateFlow(storage);
    await flush();
    rig.check.resolve({ available: true, version: '0.49.0', date: null, body: null });
    await flush();
    expect(useUpdateStore.getState()).toMatchObject({ status: 'available', version: '0.49.0' });
    expect(rig.host.updater.install).toHaveBeenCalledTimes(1);

    rig.send('updater:status', { status: 'PENDING' });
    rig.send('updater:progress', { chunkLength: 100, contentLength: 1000 });
    rig.send('updater:progress', { chunkLength: 250, contentLength: 1000 });
    rig.send('updater:progress', { chunkLength: -5, contentLength: 1000 });
    expect(useUpdateStore.getState().progress).toEqual({ received: 350, total: 1000 });
    rig.send('updater:status', { status: 'DOWNLOADED' });
    expect(useUpdateStore.getState().status).toBe('downloading');
    expect(rig.relaunch).not.toHaveBeenCalled();

    rig.send('updater:status', { status: 'DONE' });
    expect(useUpdateStore.getState().status).toBe('done');
    expect(storage.getItem(JUST_UPDATED_KEY)).toBe('1');
    expect(rig.relaunch).toHaveBeenCalledTimes(1);
    rig.install.resolve(null);
    await flush();
    expect(seen).toEqual(['checking', 'available', 'downloading', 'done']);
    expect(rig.relaunch).toHaveBeenCalledTimes(1);
    expect(errors).not.toHaveBeenCalled();
  });

  it('an install that answers before its "DONE" event still finishes, once', async () => {
    const rig = fakeHost();
    const storage = memoryStorage();
    startUpdateFlow(storage);
    await flush();
    rig.check.resolve({ available: true, version: '0.49.0', date: null, body: null });
    await flush();
    rig.install.resolve(null);
    await flush();
    expect(useUpdateStore.getState().status).toBe('done');
    expect(storage.getItem(JUST_UPDATED_KEY)).toBe('1');
    rig.send('updater:status', { status: 'DONE' });
    rig.send('updater:status', { status: 'PENDING' });
    expect(useUpdateStore.getState().status).toBe('done');
    expect(rig.relaunch).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['the check rejects', 'check', 'platform key "windows-x86_64" not found', 'platform key "windows-x86_64" not found'],
    ['the check answers nonsense', 'nonsense', null, 'updater check answered {"available":true}'],
    ['the install rejects', 'install', 'signature verification failed', 'signature verification failed'],
  ] as const)('%s: logs "[updater]", shows the application again, stops listening', async (_name, where, text, logged) => {
    const rig = fakeHost();
    const storage = memoryStorage();
    startUpdateFlow(storage);
    await flush();
    if (where === 'check') rig.check.reject(text);
    else if (where === 'nonsense') rig.check.resolve({ available: true } as never);
    else {
      rig.check.resolve({ available: true, version: '0.49.0', date: null, body: null });
      await flush();
      rig.send('updater:status', { status: 'PENDING' });
      rig.install.reject(text);
    }
    await flush();
    expect(useUpdateStore.getState().status).toBe('idle');
    expect(errors).toHaveBeenCalledWith('[updater]', logged);
    expect(rig.listening('updater:status')).toBe(0);
    expect(rig.listening('updater:progress')).toBe(0);
    expect(rig.relaunch).not.toHaveBeenCalled();
    expect(storage.getItem(JUST_UPDATED_KEY)).toBeNull();
    // A late event changes nothing any more.
    rig.send('updater:status', { status: 'ERROR', error: 'late' });
    expect(useUpdateStore.getState()).toMatchObject({ status: 'idle', error: null });
  });

  it.each([
    ['with its text', { status: 'ERROR', error: 'installer failed: 740' }, 'installer failed: 740'],
    ['without text', { status: 'ERROR' }, 'Error desconocido'],
    ['with an empty text', { status: 'ERROR', error: '' }, 'Error desconocido'],
  ])('an "ERROR" event %s sets the error; the failing install then gives idle', async (_name, payload, shown) => {
    const rig = fakeHost();
    startUpdateFlow(memoryStorage());
    await flush();
    rig.check.resolve({ available: true, version: '0.49.0', date: null, body: null });
    await flush();
    rig.send('updater:status', payload);
    expect(useUpdateStore.getState()).toMatchObject({ status: 'error', error: shown });
    rig.install.reject(shown);
    await flush();
    expect(useUpdateStore.getState().status).toBe('idle');
    expect(errors).toHaveBeenCalledWith('[updater]', shown);
  });

  it('after a run that installed an update: no check, the mark is gone, also on a remount', async () => {
    const rig = fakeHost();
    const storage = memoryStorage({ [JUST_UPDATED_KEY]: '1', other: 'x' });
    startUpdateFlow(storage)();
    startUpdateFlow(storage);
    await flush();
    expect(storage.getItem(JUST_UPDATED_KEY)).toBeNull();
    expect(storage.getItem('other')).toBe('x');
    expect(rig.host.listen).not.toHaveBeenCalled();
    expect(rig.host.updater.check).not.toHaveBeenCalled();
    expect(seen).toEqual([]);
  });

  it('a remount after the first mount went away checks again', async () => {
    const rig = fakeHost();
    const storage = memoryStorage();
    startUpdateFlow(storage)();
    startUpdateFlow(storage);
    await flush();
    expect(rig.host.updater.check).toHaveBeenCalledTimes(1);
    expect(rig.listening('updater:status')).toBe(1);
  });

  it('cleanup before the check answers: the late answer is ignored and the listeners are gone', async () => {
    const rig = fakeHost();
    const stop = startUpdateFlow(memoryStorage());
    await flush();
    expect(rig.listening('updater:status')).toBe(1);
    stop();
    expect(rig.listening('updater:status')).toBe(0);
    expect(rig.listening('updater:progress')).toBe(0);
    rig.check.resolve({ available: true, version: '0.49.0', date: null, body: null });
    await flush();
    rig.send('updater:status', { status: 'DONE' });
    expect(useUpdateStore.getState()).toMatchObject({ status: 'checking', version: null });
    expect(rig.host.updater.install).not.toHaveBeenCalled();
    expect(rig.relaunch).not.toHaveBeenCalled();
  });

  it('cleanup before the listener is in place: it is removed when it arrives and nothing is checked', async () => {
    const rig = fakeHost();
    const gate = deferred<void>();
    rig.listenGate = gate.promise;
    const stop = startUpdateFlow(memoryStorage());
    stop();
    gate.resolve();
    await flush();
    expect(rig.listening('updater:status')).toBe(0);
    expect(rig.listening('updater:progress')).toBe(0);
    expect(rig.host.updater.check).not.toHaveBeenCalled();
    expect(seen).toEqual([]);
  });

  it('a failed relaunch is logged and the screen stays on "done"', async () => {
    const rig = fakeHost();
    rig.relaunch = vi.fn(async (): Promise<null> => Promise.reject('relaunch refused'));
    const storage = memoryStorage();
    startUpdateFlow(storage);
    await flush();
    rig.check.resolve({ available: true, version: '0.49.0', date: null, body: null });
    await flush();
    rig.send('updater:status', { status: 'DONE' });
    rig.install.resolve(null);
    await flush();
    expect(errors).toHaveBeenCalledWith('[updater] relaunch:', 'relaunch refused');
    expect(useUpdateStore.getState().status).toBe('done');
    expect(storage.getItem(JUST_UPDATED_KEY)).toBe('1');
  });

  it.each([
    ['without the host', null],
    ['in the overlay window', 'overlay'],
  ])('%s nothing happens and the mark stays', async (_name, label) => {
    const rig = label ? fakeHost(label) : null;
    const storage = memoryStorage({ [JUST_UPDATED_KEY]: '1' });
    const stop = startUpdateFlow(storage);
    await flush();
    stop();
    expect(storage.getItem(JUST_UPDATED_KEY)).toBe('1');
    if (rig) {
      expect(rig.host.listen).not.toHaveBeenCalled();
      expect(rig.host.updater.check).not.toHaveBeenCalled();
    }
    expect(seen).toEqual([]);
  });
});
