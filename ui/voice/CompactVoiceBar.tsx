// The voice controls that stay on full-screen pages (settings, channel settings, profile): the user
// is still in the room there.
import { useChannelStore } from '../community/channels/channelStore';
import { useRoomNames } from '../community/channels/rooms';
import { DeafenButton, LeaveButton, MicButton } from './voice-buttons';
import { useVoiceStore } from './voiceStore';

export function CompactVoiceBar() {
  const currentRoomId = useVoiceStore((s) => s.currentRoomId);
  const rooms = useChannelStore((s) => s.rooms);
  const names = useRoomNames();
  if (!currentRoomId) return null;
  const room = rooms.find((r) => r.id === currentRoomId);
  const roomName = room ? (names[room.id] ?? room.name) : 'Sala';
  return (
    <div className="compact-voice-bar" data-compact-voice-bar role="region" aria-label="Voz">
      <span className="name" title={`Sala · ${roomName}`}>
        {roomName}
      </span>
      <MicButton />
      <DeafenButton />
      <LeaveButton />
    </div>
  );
}
