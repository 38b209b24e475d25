// Test helper: message records.
import type { ChatMessage } from './chatStore';

let n = 0;
export const msg = (id: string, minute: number, over: Partial<ChatMessage> = {}): ChatMessage => ({
  id,
  channelId: 'c1',
  roomId: null,
  userId: `u-${id}`,
  username: `user ${id}`,
  avatarUrl: null,
  content: `text ${id} ${n++}`,
  createdAt: new Date(Date.UTC(2026, 0, 1, 10, minute)).toISOString(),
  ...over,
});

