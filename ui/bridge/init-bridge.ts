// The interface's side of the companion bridge: answers companions' requests, sends them the
// state when they connect and batched patches after changes, and announces incoming whispers.
import { getHost, type ZefraHost } from '../core/host';
import { appBuildVersion } from '../core/config';
import { useAuthStore } from '../core/stores/authStore';
import { useSettingsStore } from '../core/stores/settingsStore';
import { useUserVolumeStore } from '../core/people/userVolumeStore';
import { useChannelStore } from '../community/channels/channelStore';
import { useVoiceStore } from '../voice/voiceStore';
import { dispatchCompanionMessage } from './dispatch';
import { PatchBatcher, type PatchTimer } from './patches';
import { envelopeText } from './protocol';
import { buildSnapshot, type SnapshotKey, type SnapshotSources } from './snapshot';

export const PATCH_DELAYS = { user: 100, channels: 200, voice: 16, audio: 100 } as const;

export function snapshotSources(): SnapshotSources {
  const channels = useChannelStore.getState();
  return {
    user: useAuthStore.getState().user,
    channels: channels.channels,
    selectedChannelId: channels.selectedChannelId,
    rooms: channels.rooms,
    occupancy: channels.channelsStatus,
    voice: useVoiceStore.getState(),
    volumes: useUserVolumeStore.getState().volumes,
    settings: useSettingsStore.getState(),
  };
}

const browserTimers: PatchTimer = {
  start: (ms, fire) => setTimeout(fire, ms),
  cancel: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
};

let active: (() => void) | null = null;

/** Starts the bridge's interface side once; a second call answers the first call's cleanup. */
export function initBridge(host: ZefraHost | null = getHost(), timers: PatchTimer = browserTimers): () => void {
  if (!host) return () => {};
  if (active) return active;
  const send = (text: string) => void host.invoke('bridge_send', { msg: text }).catch(() => {});
  const batcher = new PatchBatcher(timers, (keys) => buildSnapshot(snapshotSources(), keys), (patch) => send(envelopeText('state.patch', patch)));
  const sendFull = () => send(envelopeText('state.full', buildSnapshot(snapshotSources())));
  const sendWelcome = () => send(envelopeText('welcome', { bridgeVersion: 1, clientVersion: appBuildVersion }));
  const connected = () => {
    batcher.setConnected(true);
    sendFull();
    sendWelcome();
  };

  const stops: (() => void)[] = [];
  let stopped = false;
  const later = (p: Promise<() => void>) => void p.then((stop) => (stopped ? stop() : stops.push(stop))).catch(() => {});
  later(host.listen<string>('bridge:incoming', (e) =>
    dispatchCompanionMessage(e.payload, {
      send,
      hello() {
        batcher.setConnected(true);
        sendFull();
      },
    }),
  ));
  later(host.listen('bridge:plugin-connected', connected));
  later(host.listen('bridge:plugin-disconnected', () => batcher.setConnected(false)));

  const mark = (keys: SnapshotKey[], delay: number) => batcher.mark(keys, delay);
  let lastWhisper = '';
  stops.push(
    useAuthStore.subscribe((s, prev) => s.user !== prev.user && mark(['user'], PATCH_DELAYS.user)),
    useChannelStore.subscribe((s, prev) => {
      const keys: SnapshotKey[] = [];
      if (s.channels !== prev.channels) keys.push('channels');
      if (s.selectedChannelId !== prev.selectedChannelId) keys.push('selectedChannelId');
      if (s.rooms !== prev.rooms || s.channelsStatus !== prev.channelsStatus) keys.push('rooms');
      mark(keys, PATCH_DELAYS.channels);
    }),
    useVoiceStore.subscribe((s, prev) => {
      mark(['voice'], PATCH_DELAYS.voice);
      const n = s.whisperNotification;
      if (n === prev.whisperNotification) return;
      if (!n) {
        lastWhisper = '';
        return;
      }
      const key = `${n.fromUserId}|${n.fromRoomId}`;
      if (key === lastWhisper) return;
      lastWhisper = key;
      send(envelopeText('whisper.incoming', { fromUserId: n.fromUserId, fromUsername: n.fromUsername, fromRoomId: n.fromRoomId }));
    }),
    useUserVolumeStore.subscribe(() => mark(['voice'], PATCH_DELAYS.voice)),
    useSettingsStore.subscribe(() => mark(['audio'], PATCH_DELAYS.audio)),
  );

  // Companions already connected (the page was reloaded) get the state now.
  void host
    .invoke<number>('bridge_connected_count')
    .then((count) => {
      if (!stopped && count > 0) connected();
    })
    .catch((e) => console.error('[bridge] bridge_connected_count falló:', e));

  const cleanup = () => {
    stopped = true;
    stops.splice(0).forEach((stop) => stop());
    batcher.setConnected(false);
    if (active === cleanup) active = null;
  };
  active = cleanup;
  return cleanup;
}
