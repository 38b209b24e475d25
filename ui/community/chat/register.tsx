// The chat feature: channel and room chat windows, their dock entry and picker, and the listeners.
import { useEffect } from 'react';
import { registerDockEntry, registerModule, registerPanel } from '../../core/layout/registry';
import { useLayoutStore } from '../../core/layout/layoutStore';
import { useAuthStore } from '../../core/stores/authStore';
import { useChannelStore } from '../channels/channelStore';
import { ChannelChatModule, RoomChatModule } from './ChatWindow';
import { ChatPicker, useChatPicker } from './ChatPicker';
import { useChatStore, useTypingStore } from './chatStore';
import { toggleChannelChat } from './open';
import { registerChatListeners } from './realtime';

/** Another user's session must not see this one's chats. */
function ChatSession(): null {
  const userId = useAuthStore((s) => s.user?.id ?? null);
  useEffect(
    () => () => {
      useChatStore.getState().reset();
      useTypingStore.getState().clear();
    },
    [userId],
  );
  return null;
}

export function registerChat(): void {
  registerChatListeners();
  registerModule({
    id: 'channel-chat',
    title: 'Chat del canal',
    surface: 'canvas',
    origin: 'core',
    component: ChannelChatModule,
    defaultSize: { width: 460, height: 580 },
    closeOnChannelSwitch: true,
  });
  registerModule({
    id: 'room-chat',
    title: 'Chat de sala',
    surface: 'canvas',
    origin: 'core',
    component: RoomChatModule,
    defaultSize: { width: 400, height: 520 },
    closeOnChannelSwitch: true,
  });
  registerDockEntry({
    id: 'channel-chat',
    label: 'Chats',
    icon: '💬',
    origin: 'core',
    order: 10,
    build() {
      const channelId = useChannelStore.getState().selectedChannelId;
      const open = !!channelId && useLayoutStore.getState().modules.some((m) => (m.type === 'channel-chat' || m.type === 'room-chat') && m.channelId === channelId);
      return {
        tooltip: 'Chats\nClick: chat general · Click derecho: picker por sala',
        enabled: !!channelId,
        active: open ? 'group' : 'inactive',
        onClick() {
          if (channelId) toggleChannelChat(channelId);
        },
        onAltClick(at) {
          useChatPicker.setState({ at });
        },
      };
    },
  });
  registerPanel({ id: 'chat-session', slot: 'session', order: 30, component: ChatSession });
  registerPanel({ id: 'chat-picker', slot: 'channel', order: 50, component: ChatPicker });
}
