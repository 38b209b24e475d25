import { useLayoutStore } from '../../core/layout/layoutStore';

export const channelChatId = (channelId: string) => `channel-chat:${channelId}`;
export const roomChatId = (roomId: string) => `room-chat:${roomId}`;

const isOpen = (id: string) => useLayoutStore.getState().modules.some((m) => m.id === id);

export function toggleChannelChat(channelId: string): void {
  const layout = useLayoutStore.getState();
  const id = channelChatId(channelId);
  if (isOpen(id)) layout.closeModule(id);
  else layout.openModule({ id, type: 'channel-chat', title: 'Chat del canal', channelId });
}

export function openRoomChat(channelId: string, roomId: string, roomName: string): void {
  useLayoutStore.getState().openModule({ id: roomChatId(roomId), type: 'room-chat', title: roomName, channelId, roomId });
}

export function toggleRoomChat(channelId: string, roomId: string, roomName: string): void {
  if (isOpen(roomChatId(roomId))) useLayoutStore.getState().closeModule(roomChatId(roomId));
  else openRoomChat(channelId, roomId, roomName);
}
