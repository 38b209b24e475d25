// The main window's side of the overlay: sends it the room state and its configuration while it
// is open, and keeps the two system-wide shortcuts registered.
import type { GlobalShortcutApi, ZefraHost } from '../../core/host';
import type { OverlayConfig, OverlayState } from './overlay-state';
import { overlayWindowOps, type OverlayWindowOps } from './overlay-window';

export interface OverlayBridgeDeps {
  host: Pick<ZefraHost, 'emit' | 'listen'>;
  shortcuts: GlobalShortcutApi;
  windows: OverlayWindowOps;
  state(): OverlayState;
  config(): OverlayConfig;
}

export interface OverlayBridge {
  readonly live: boolean;
  sendState(force?: boolean): void;
  sendConfig(): void;
  /** The overlay loaded and asks for everything. */
  requested(): void;
  /** At mount: an overlay already open is fed at once. */
  mount(): Promise<void>;
  /** Re-registers the shortcuts; runs one after another, never overlapping. */
  setShortcuts(toggle: string, lock: string): Promise<void>;
}

export function createOverlayBridge(deps: OverlayBridgeDeps): OverlayBridge {
  let live = false;
  let lastSent = '';
  let registered: string[] = [];
  let chain: Promise<void> = Promise.resolve();
  const emit = (event: string, payload?: unknown) => void deps.host.emit(event, payload).catch(() => {});

  const bridge: OverlayBridge = {
    get live() {
      return live;
    },
    sendState(force = false) {
      if (!live) return;
      const text = JSON.stringify(deps.state());
      if (!force && text === lastSent) return;
      lastSent = text;
      emit('overlay:state', JSON.parse(text));
    },
    sendConfig() {
      if (live) emit('overlay:config', deps.config());
    },
    requested() {
      live = true;
      lastSent = '';
      bridge.sendState(true);
      bridge.sendConfig();
    },
    async mount() {
      if (!(await deps.windows.isOpen())) return;
      live = true;
      bridge.sendState(true);
      bridge.sendConfig();
    },
    setShortcuts(toggle, lock) {
      chain = chain.then(() => registerShortcuts(toggle, lock));
      return chain;
    },
  };

  const handlers: Record<'toggle' | 'lock', () => void> = {
    toggle: () => void deps.windows.toggle().then((open) => (live = open)),
    lock: () => emit('overlay:toggle-lock'),
  };

  async function registerShortcuts(toggle: string, lock: string): Promise<void> {
    const sc = deps.shortcuts;
    for (const accelerator of registered) {
      try {
        if (await sc.isRegistered(accelerator)) await sc.unregister(accelerator);
      } catch {
        // already gone
      }
    }
    registered = [];
    for (const [accelerator, handler] of [[toggle, handlers.toggle], [lock, handlers.lock]] as const) {
      if (!accelerator) continue;
      try {
        if (await sc.isRegistered(accelerator)) await sc.unregister(accelerator);
        await sc.register(accelerator, handler);
        registered.push(accelerator);
      } catch {
        // Held by another program or malformed: this shortcut is simply not active.
      }
    }
  }

  return bridge;
}

export { overlayWindowOps };
