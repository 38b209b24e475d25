import { useLayoutStore } from '../../core/layout/layoutStore';
import { roomChatId, toggleRoomChat } from './open';

/** The room list's toggle for a root room's chat. */
export function RoomChatButton({ channelId, roomId, roomName }: { channelId: string; roomId: string; roomName: string }) {
  const open = useLayoutStore((s) => s.modules.some((m) => m.id === roomChatId(roomId)));
  const title = open ? 'Cerrar chat de la sala' : 'Abrir chat de la sala';
  return (
    <button
      className={`ghost room-chat-toggle${open ? ' open' : ''}`}
      title={title}
      aria-label={title}
      aria-pressed={open}
      onClick={(e) => {
        e.stopPropagation();
        toggleRoomChat(channelId, roomId, roomName);
      }}
    >
      💬
    </button>
  );
}
