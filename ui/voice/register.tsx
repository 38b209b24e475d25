// Everything the voice feature adds to the core: the room list module and its dock entry, the
// voice panel and session over the canvas, the audio settings and the room membership listeners.
import { registerDockEntry, registerModule, registerPanel } from '../core/layout/registry';
import { useLayoutStore } from '../core/layout/layoutStore';
import { registerSettingsSection, SETTINGS_ORDER } from '../core/settings/sections';
import { useChannelStore } from '../community/channels/channelStore';
import { AudioSettingsPage } from './AudioSettingsPage';
import { endRoomWithSession, registerRoomMembershipListeners, startVoiceStateSync } from './room-membership';
import { RoomList } from './RoomList';
import { RoomListOnFirstUse } from './RoomListOnFirstUse';
import { VoicePanel } from './VoicePanel';
import { CompactVoiceBar } from './CompactVoiceBar';
import { VoiceSessionHost } from './voice-session';
import { HotkeysPage } from './bindings/HotkeysPage';
import { SoundsPage } from './ptt/SoundsPage';
import { registerRoomCueListeners, transmitCues } from './ptt/cues';
import { preloadSounds } from './playback/cue-player';
import { requestDing, setDingPlayer } from '../core/people/ding';
import { registerIncomingWhispers } from './whisper/incoming';
import { IncomingWhisperCard } from './whisper/IncomingWhisperCard';
import { OverlaySettingsPage } from './overlay/OverlaySettingsPage';

export function registerVoice(): void {
  registerRoomMembershipListeners();
  endRoomWithSession();
  registerRoomCueListeners();
  setDingPlayer(() => transmitCues.ding());
  registerIncomingWhispers({ ding: requestDing, after: (ms, fn) => void setTimeout(fn, ms) });
  preloadSounds();
  startVoiceStateSync();
  registerModule({
    id: 'voice-rooms',
    title: 'Salas de voz',
    surface: 'canvas',
    origin: 'core',
    component: RoomList,
    defaultSize: { width: 340, height: 520 },
    closeOnChannelSwitch: false,
  });
  registerDockEntry({
    id: 'voice-rooms',
    label: 'Salas de voz',
    icon: '🔊',
    origin: 'core',
    order: 20,
    build() {
      const channel = useChannelStore.getState().selectedChannelId;
      const open = useLayoutStore.getState().modules.some((m) => m.id === 'voice-rooms');
      return {
        tooltip: 'Salas de voz',
        enabled: !!channel,
        active: open && channel ? 'group' : 'inactive',
        onClick() {
          const layout = useLayoutStore.getState();
          if (layout.modules.some((m) => m.id === 'voice-rooms')) layout.closeModule('voice-rooms');
          else layout.openModule({ id: 'voice-rooms', type: 'voice-rooms', title: 'Salas de voz' });
        },
      };
    },
  });
  registerPanel({ id: 'voice-panel', slot: 'channel', order: 10, component: VoicePanel });
  registerPanel({ id: 'compact-voice-bar', slot: 'page', order: 10, component: CompactVoiceBar });
  registerPanel({ id: 'room-list-first-use', slot: 'channel', order: 30, component: RoomListOnFirstUse });
  // After the panel, so the session starts once the panel's own effects ran, as before.
  registerPanel({ id: 'voice-session', slot: 'channel', order: 20, component: VoiceSessionHost });
  registerPanel({ id: 'incoming-whisper', slot: 'channel', order: 40, component: IncomingWhisperCard });
  // Settings and other full-screen pages hide the main view; a whisper still shows over them.
  registerPanel({ id: 'incoming-whisper-over-page', slot: 'page', order: 20, component: IncomingWhisperCard });
  registerSettingsSection({
    group: 'Control', order: SETTINGS_ORDER.hotkeys, key: 'hotkeys', label: 'Atajos', title: 'Atajos',
    description: 'Teclas, botones de ratón y botones de gamepad para PTT y whisper.', render: () => <HotkeysPage />,
  });
  registerSettingsSection({
    group: 'Control', order: SETTINGS_ORDER.sounds, key: 'sounds', label: 'Sonidos', title: 'Sonidos',
    description: 'Efectos de sonido del push-to-talk y notificaciones.', render: () => <SoundsPage />,
  });
  registerSettingsSection({
    group: 'Apariencia', order: SETTINGS_ORDER.overlay, key: 'overlay', label: 'Overlay', title: 'Overlay in-game',
    description: 'Ventana transparente always-on-top que muestra quién habla mientras jugás.', render: () => <OverlaySettingsPage />,
  });
  registerSettingsSection({
    group: 'Dispositivos', order: SETTINGS_ORDER.audio, key: 'audio', label: 'Audio', title: 'Audio',
    description: 'Dispositivos de entrada y salida, supresor de ruido y noise gate.', render: () => <AudioSettingsPage />,
  });
}
