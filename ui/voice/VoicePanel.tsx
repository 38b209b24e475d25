// Floating panel of the joined room: status, leave, own status, mode, microphone and deafen.
import { useAuthStore } from '../core/stores/authStore';
import { useChannelStore } from '../community/channels/channelStore';
import { useRoomNames } from '../community/channels/rooms';
import { useCaptureStatus } from './capture/capture';
import { useVoiceStore, type TransportState } from './voiceStore';
import { useConnectionStore } from '../core/realtime/connection';
import { DeafenButton, LeaveButton, MicButton } from './voice-buttons';
import { PttHint } from './ptt/PttHint';
import { getHost, isHost } from '../core/host';
import { OverlayIcon } from './icons';
import { overlayWindowOps } from './overlay/overlay-window';
import { linkTitle } from './link-quality';
import { OwnStatusPicture } from './OwnStatusPicture';
import { useCanvasFixture } from '../core/layout/useCanvasFixture';

export const STATUS: Record<'connected' | 'connecting' | 'failed' | 'busy' | 'none', { colour: string; word: string; pulse?: boolean }> = {
  connected: { colour: '#10b981', word: 'audio OK' },
  connecting: { colour: '#f59e0b', word: 'conectando…', pulse: true },
  failed: { colour: '#ef4444', word: 'sin señal' },
  busy: { colour: '#ef4444', word: 'Servidor de voz lleno, probá en un rato' },
  none: { colour: '#71717a', word: '—' },
};

export const statusOf = (s: TransportState) => STATUS[s ?? 'none'];

export function VoicePanel() {
  const v = useVoiceStore();
  // Nothing said now reaches anyone while the service cannot be reached.
  const connectionDown = useConnectionStore((s) => s.state === 'down');
  const heard = v.localSpeaking && !connectionDown;
  const user = useAuthStore((s) => s.user);
  const rooms = useChannelStore((s) => s.rooms);
  const names = useRoomNames();
  const { micError, ungated } = useCaptureStatus();
  const fixture = useCanvasFixture('voice-panel');
  if (!v.currentRoomId) return null;
  const room = rooms.find((r) => r.id === v.currentRoomId);
  const roomName = room ? (names[room.id] ?? room.name) : 'Sala';
  const status = statusOf(v.transportState);

  return (
    <div
      ref={fixture}
      className="voice-panel"
      data-voice-panel
      style={{
        position: 'fixed', left: 92, bottom: 80, width: 280, zIndex: 50, padding: 10, borderRadius: 10,
        background: 'rgba(24,24,27,0.92)', border: '1px solid rgba(255,255,255,0.08)', boxShadow: '0 8px 24px rgba(0,0,0,0.4)',
      }}
    >
      <div className="row" style={{ justifyContent: 'space-between', gap: 6 }}>
        <div style={{ minWidth: 0 }}>
          <div title={`Sala · ${roomName}`} data-voice-room style={{ fontWeight: 600, overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }}>
            {roomName}
          </div>
          <div
            className="row"
            style={{ gap: 6, fontSize: 12 }}
            data-voice-status={v.transportState ?? 'none'}
            data-voice-rtt={v.link?.rttMs != null ? Math.round(v.link.rttMs) : undefined}
            title={linkTitle(v.link)}
          >
            <span
              className={status.pulse ? 'pulse' : undefined}
              style={{ width: 8, height: 8, borderRadius: 4, background: status.colour, display: 'inline-block' }}
            />
            <span style={{ color: status.colour }}>{status.word}</span>
          </div>
        </div>
        <div className="row" style={{ gap: 4 }}>
          {isHost() && (
            <button className="ghost" data-voice-overlay title="Mostrar/ocultar overlay in-game" onClick={() => void overlayWindowOps(getHost()).toggle()}>
              <OverlayIcon />
            </button>
          )}
          <LeaveButton data-voice-leave />
        </div>
      </div>
      {micError && (
        <div role="alert" data-mic-error style={{ color: '#ef4444', fontSize: 12, marginTop: 6 }}>
          Micrófono no disponible: {micError}. Seguís en la sala y podés escuchar.
        </div>
      )}
      {!micError && ungated && (
        <div data-mic-ungated style={{ color: '#f59e0b', fontSize: 12, marginTop: 6 }}>
          Filtro de voz no disponible: se envía el micrófono sin filtro.
        </div>
      )}
      <div className="row" style={{ gap: 8, marginTop: 8, justifyContent: 'space-between' }}>
        <div className="row" style={{ gap: 8, minWidth: 0, flex: 1 }}>
          <OwnStatusPicture username={user?.username} avatarUrl={user?.avatarUrl} heard={heard} />
          <span title={user?.username} style={{ overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }}>{user?.username}</span>
        </div>
        <div className="row" style={{ gap: 4, flex: 'none' }}>
          <button className="ghost" data-voice-mode title={v.isMuted ? 'Cambiar a PTT' : 'Cambiar a micrófono siempre activo'} onClick={() => v.toggleMute()}>
            {v.isMuted ? 'VOX' : 'PTT'}
          </button>
          <MicButton data-voice-mic />
          <DeafenButton data-voice-deafen />
        </div>
      </div>
      <PttHint />
    </div>
  );
}
