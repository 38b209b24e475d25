import { useRef } from 'react';
import { create } from 'zustand';
import { useLayoutStore } from '../../core/layout/layoutStore';
import { useChannelStore } from '../channels/channelStore';
import { orderRooms, useRoomNames } from '../channels/rooms';
import { channelChatId, openRoomChat, roomChatId } from './open';
import { useDismiss } from '../../core/ui/use-dismiss';

export const useChatPicker = create<{ at: { x: number; y: number } | null }>()(() => ({ at: null }));

/** The dock's right-click list: the channel chat and one chat per root room. */
export function ChatPicker() {
  const at = useChatPicker((s) => s.at);
  const channelId = useChannelStore((s) => s.selectedChannelId);
  const channel = useChannelStore((s) => s.channels.find((c) => c.id === s.selectedChannelId));
  const rooms = useChannelStore((s) => s.rooms);
  const modules = useLayoutStore((s) => s.modules);
  const names = useRoomNames();
  const box = useRef<HTMLDivElement>(null);
  const close = () => useChatPicker.setState({ at: null });

  useDismiss(!!at, box, close);

  if (!at || !channelId) return null;
  const roots = orderRooms(rooms.filter((r) => r.channel_id === channelId), {}).filter((r) => r.isRoot).map((r) => r.room);
  const items = [
    { id: channelChatId(channelId), label: 'Chat general', open: () => useLayoutStore.getState().openModule({ id: channelChatId(channelId), type: 'channel-chat', title: 'Chat del canal', channelId }) },
    ...roots.map((r) => {
      const label = names[r.id] ?? r.name;
      return { id: roomChatId(r.id), label, open: () => openRoomChat(channelId, r.id, label) };
    }),
  ];
  return (
    <div ref={box} className="chat-picker" role="menu" style={{ left: at.x, bottom: Math.max(8, window.innerHeight - at.y + 8) }}>
      <div className="chat-picker-title">Chats{channel ? ` · ${channel.name}` : ''}</div>
      {items.map((item) => {
        const isOpen = modules.some((m) => m.id === item.id);
        return (
          <button
            key={item.id}
            role="menuitem"
            className="chat-picker-item"
            onClick={() => {
              if (isOpen) useLayoutStore.getState().focusModule(item.id);
              else item.open();
              close();
            }}
            onContextMenu={(e) => {
              e.preventDefault();
              if (isOpen) useLayoutStore.getState().closeModule(item.id);
            }}
          >
            {item.label}
            {isOpen && <span className="chat-picker-open">abierto</span>}
          </button>
        );
      })}
    </div>
  );
}
