// The only module that touches window.__ZEFRA_HOST__. Without the host (a plain web page) every
// call here is a no-op and host-only features stay off.

export interface HostEvent<T = unknown> {
  event: string;
  payload: T;
}

export interface HostWindow {
  label: string;
  close(): Promise<null>;
  setTitle(title: string): Promise<null>;
  setSize(width: number, height: number): Promise<null>;
  setIgnoreCursorEvents(ignore: boolean): Promise<null>;
  startDragging(): Promise<null>;
}

export interface WindowCreateOptions {
  url?: string;
  title?: string;
  width?: number;
  height?: number;
  minWidth?: number;
  minHeight?: number;
  x?: number;
  y?: number;
  resizable?: boolean;
  decorations?: boolean;
  transparent?: boolean;
  alwaysOnTop?: boolean;
  skipTaskbar?: boolean;
  focus?: boolean;
  visible?: boolean;
}

export interface GlobalShortcutApi {
  /** Rejects when the accelerator is malformed, already registered or held by another program. */
  register(accelerator: string, handler: (accelerator: string) => void): Promise<null>;
  unregister(accelerator: string): Promise<null>;
  isRegistered(accelerator: string): Promise<boolean>;
}

export type UpdateCheck =
  | { available: true; version: string; date: string | null; body: string | null }
  | { available: false; status: 'UPTODATE' };

export type UpdaterStatus = 'PENDING' | 'DOWNLOADED' | 'DONE' | 'UPTODATE' | 'ERROR';

export interface UpdaterStatusEvent {
  status: UpdaterStatus;
  /** Only with "ERROR". */
  error?: string;
}

export interface UpdaterProgressEvent {
  chunkLength: number;
  contentLength: number | null;
}

export interface ZefraHost {
  invoke<T = unknown>(name: string, args?: Record<string, unknown>): Promise<T>;
  listen<T = unknown>(event: string, handler: (e: HostEvent<T>) => void): Promise<() => void>;
  emit(event: string, payload?: unknown): Promise<null>;
  app: { getVersion(): Promise<string> };
  window: HostWindow & { onCloseRequested(handler: (e: HostEvent) => void): Promise<() => void> };
  globalShortcut: GlobalShortcutApi;
  windows: {
    create(label: string, options: WindowCreateOptions): Promise<HostWindow>;
    getByLabel(label: string): Promise<HostWindow | null>;
  };
  /** Both reject with the error text; progress and status arrive as "updater:*" events. */
  updater: { check(): Promise<UpdateCheck>; install(): Promise<null> };
  process: { relaunch(): Promise<null> };
}

declare global {
  interface Window {
    __ZEFRA_HOST__?: ZefraHost;
  }
}

export function getHost(): ZefraHost | null {
  return typeof window !== 'undefined' && window.__ZEFRA_HOST__ ? window.__ZEFRA_HOST__ : null;
}

export function isHost(): boolean {
  return getHost() !== null;
}

/** Rejects with the host's error string; rejects with "no host" outside the desktop program. */
export function invoke<T = unknown>(name: string, args?: Record<string, unknown>): Promise<T> {
  const host = getHost();
  if (!host) return Promise.reject('no host');
  return host.invoke<T>(name, args ?? {});
}

/**
 * Milliseconds since the last keyboard or pointer input anywhere on the desktop, as the system
 * counts it; null outside the desktop program. Rejects with the host's error where the system
 * cannot tell (a Wayland session without X), or when the answer is not a count.
 */
export async function systemIdleMs(): Promise<number | null> {
  if (!getHost()) return null;
  const ms = await invoke<unknown>('system_idle_ms');
  if (typeof ms !== 'number' || !Number.isFinite(ms) || ms < 0) throw `system_idle_ms answered ${JSON.stringify(ms)}`;
  return ms;
}

export async function listen<T = unknown>(event: string, handler: (e: HostEvent<T>) => void): Promise<() => void> {
  const host = getHost();
  if (!host) return () => {};
  return host.listen<T>(event, handler);
}

export async function emit(event: string, payload?: unknown): Promise<void> {
  const host = getHost();
  if (host) await host.emit(event, payload ?? null);
}

export function windowLabel(): string | null {
  return getHost()?.window.label ?? null;
}

export async function appVersion(): Promise<string | null> {
  const host = getHost();
  return host ? host.app.getVersion() : null;
}

export async function setWindowTitle(title: string): Promise<void> {
  const host = getHost();
  if (host) await host.window.setTitle(title);
}

/** The shell's system-wide shortcuts; null outside the desktop program. */
export function globalShortcuts(): GlobalShortcutApi | null {
  return getHost()?.globalShortcut ?? null;
}

/**
 * Asks the update endpoint for a newer release. Rejects with the host's error text, with "no host"
 * outside the desktop program, and when the answer is neither shape.
 */
export async function checkForUpdate(): Promise<UpdateCheck> {
  const host = getHost();
  if (!host) throw 'no host';
  const answer: unknown = await host.updater.check();
  const a = answer as Partial<Record<'available' | 'version' | 'date' | 'body' | 'status', unknown>> | null;
  const optionalText = (v: unknown) => v === undefined || v === null || typeof v === 'string';
  if (a && a.available === true && typeof a.version === 'string' && a.version !== '' && optionalText(a.date) && optionalText(a.body))
    return { available: true, version: a.version, date: (a.date as string | null | undefined) ?? null, body: (a.body as string | null | undefined) ?? null };
  if (a && a.available === false && a.status === 'UPTODATE') return { available: false, status: 'UPTODATE' };
  throw `updater check answered ${JSON.stringify(answer)}`;
}

/** Downloads, verifies and installs the release the last check found; rejects with the error text. */
export async function installUpdate(): Promise<void> {
  const host = getHost();
  if (!host) throw 'no host';
  await host.updater.install();
}

/** Starts the program again and quits this one. */
export async function relaunchProgram(): Promise<void> {
  const host = getHost();
  if (!host) throw 'no host';
  await host.process.relaunch();
}
