// The voice controls that stay on full-screen pages (settings, channel settings, profile): the user
// is still in the room there.
import { useChannelStore } from '../community/channels/channelStore';
import { useRoomNames } from '../community/channels/rooms';
import { leaveRoom } from './room-membership';
import { useVoiceStore } from './voiceStore';

export function CompactVoiceBar() {
  const v = useVoiceStore();
  const rooms = useChannelStore((s) => s.rooms);
  const names = useRoomNames();
  if (!v.currentRoomId) return null;
  const room = rooms.find((r) => r.id === v.currentRoomId);
  const roomName = room ? (names[room.id] ?? room.name) : 'Sala';
  const micRed = v.hardMuted || v.deafened;
  return (
    <div className="compact-voice-bar" data-compact-voice-bar role="region" aria-label="Voz">
      <span className="name" title={`Sala · ${roomName}`}>
        {roomName}
      </span>
      <button className="ghost" title={v.hardMuted ? 'Reactivar micrófono' : 'Silenciar micrófono'} style={{ color: micRed ? '#ef4444' : undefined }} onClick={() => v.toggleHardMute()}>
        {micRed ? '🔇' : '🎤'}
      </button>
      <button className="ghost" title={v.deafened ? 'Desactivar ensordecimiento' : 'Ensordecerse (no escuchar nada)'} style={{ color: v.deafened ? '#ef4444' : undefined }} onClick={() => v.toggleDeafen()}>
        {v.deafened ? '🙉' : '🎧'}
      </button>
      <button className="ghost" title="Desconectarse de la sala" onClick={() => leaveRoom()}>
        ⏏
      </button>
    </div>
  );
}
