// The overlay window, created and closed by the main window through the shell.
import type { WindowCreateOptions, ZefraHost } from '../../core/host';

export const OVERLAY_LABEL = 'overlay';

export const OVERLAY_WINDOW: WindowCreateOptions = {
  url: 'index.html',
  title: 'Zefra Overlay',
  width: 240,
  height: 280,
  minWidth: 120,
  minHeight: 80,
  resizable: true,
  x: 48,
  y: 48,
  transparent: true,
  decorations: false,
  alwaysOnTop: true,
  skipTaskbar: true,
  focus: false,
};

export interface OverlayWindowOps {
  isOpen(): Promise<boolean>;
  open(): Promise<void>;
  /** Closes the overlay when open (answers false), opens it otherwise (answers true). */
  toggle(): Promise<boolean>;
  close(): Promise<void>;
}

export function overlayWindowOps(host: ZefraHost | null): OverlayWindowOps {
  const find = async () => (host ? host.windows.getByLabel(OVERLAY_LABEL).catch(() => null) : null);
  const open = async () => {
    if (!host || (await find())) return;
    // A window that appeared meanwhile makes this fail; nothing to do then.
    await host.windows.create(OVERLAY_LABEL, OVERLAY_WINDOW).catch(() => {});
  };
  return {
    isOpen: async () => (await find()) !== null,
    open,
    async toggle() {
      if (!host) return false;
      const existing = await find();
      if (existing) {
        await existing.close().catch(() => {});
        return false;
      }
      await open();
      return true;
    },
    async close() {
      const existing = await find();
      if (existing) await existing.close().catch(() => {});
    },
  };
}
