// Wires the overlay bridge to the stores of the main window. Only the desktop program has one.
import { getHost, type ZefraHost } from '../../core/host';
import { useAuthStore } from '../../core/stores/authStore';
import { useSettingsStore } from '../../core/stores/settingsStore';
import { useChannelStore } from '../../community/channels/channelStore';
import { useVoiceStore } from '../voiceStore';
import { buildOverlayState, overlayConfigFrom } from './overlay-state';
import { createOverlayBridge, type OverlayBridge } from './overlay-bridge';
import { overlayWindowOps } from './overlay-window';

// One bridge per page: the shortcuts it registered outlive a remount of the application root.
let shared: OverlayBridge | null = null;

function bridgeFor(host: ZefraHost): OverlayBridge {
  shared ??= createOverlayBridge({
    host,
    shortcuts: host.globalShortcut,
    windows: overlayWindowOps(host),
    state: () =>
      buildOverlayState({ voice: useVoiceStore.getState(), user: useAuthStore.getState().user, rooms: useChannelStore.getState().rooms }),
    config: () => overlayConfigFrom(useSettingsStore.getState()),
  });
  return shared;
}

export function startOverlayBridge(host: ZefraHost | null = getHost()): () => void {
  if (!host) return () => {};
  const bridge = bridgeFor(host);
  const settings = useSettingsStore.getState();
  void bridge.setShortcuts(settings.overlayToggleShortcut, settings.overlayLockShortcut);
  const stops = [
    useVoiceStore.subscribe(() => bridge.sendState()),
    useAuthStore.subscribe(() => bridge.sendState()),
    useChannelStore.subscribe(() => bridge.sendState()),
    useSettingsStore.subscribe((s, prev) => {
      bridge.sendConfig();
      if (s.overlayToggleShortcut !== prev.overlayToggleShortcut || s.overlayLockShortcut !== prev.overlayLockShortcut)
        void bridge.setShortcuts(s.overlayToggleShortcut, s.overlayLockShortcut);
    }),
  ];
  let stopped = false;
  const later = (p: Promise<() => void>) =>
    void p.then((stop) => (stopped ? stop() : stops.push(stop))).catch(() => {});
  later(host.listen('overlay:request-state', () => bridge.requested()));
  // The overlay goes with the main window.
  later(host.window.onCloseRequested(() => void overlayWindowOps(host).close()));
  void bridge.mount();
  return () => {
    stopped = true;
    stops.splice(0).forEach((stop) => stop());
  };
}
