import { registerRealtimeListeners } from '../../core/realtime/listeners';
import { messageScope, scopeKey, useChatStore, useTypingStore, type ChatMessage } from './chatStore';

interface TypingNotice {
  channelId: string;
  roomId?: string | null;
  userId: string;
  username: string;
  typing: boolean;
}

export function registerChatListeners(): () => void {
  return registerRealtimeListeners({
    'chat:message': (m: ChatMessage) => {
      if (!m?.id || !m.channelId) return;
      useChatStore.getState().appendMessage({ ...m, roomId: m.roomId ?? null });
      // Whoever just sent has stopped typing, even if their stop notice is still on its way.
      useTypingStore.getState().setTyping(messageScope(m), m.userId, m.username, false);
    },
    'chat:typing': (p: TypingNotice) => {
      if (!p?.channelId || !p.userId) return;
      useTypingStore.getState().setTyping(scopeKey(p.channelId, p.roomId), p.userId, p.username, !!p.typing);
    },
    // A rename shows on the messages already on screen, not only on those sent afterwards.
    'room:user-updated': (p: { userId?: unknown; username?: unknown; avatarUrl?: unknown }) => {
      if (typeof p?.userId !== 'string' || typeof p.username !== 'string' || !p.username) return;
      useChatStore.getState().renameUser(p.userId, p.username, typeof p.avatarUrl === 'string' ? p.avatarUrl : null);
    },
    'chat:message-deleted': (p: { id: string; channelId: string; roomId?: string | null }) => {
      if (!p?.id || !p.channelId) return;
      useChatStore.getState().removeMessage(p.id, scopeKey(p.channelId, p.roomId));
    },
  });
}
