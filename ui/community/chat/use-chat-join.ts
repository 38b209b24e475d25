// An open chat window's place in its scope: join it, load the first page unless it is loaded,
// join again after each reconnection (the service forgets who was in), leave on close.
import { useEffect } from 'react';
import { registerRealtimeListener } from '../../core/realtime/listeners';
import { readScope, scopeKey, useChatStore, type ChatTarget } from './chatStore';

export function useChatJoin(target: ChatTarget): void {
  const scope = scopeKey(target.channelId, target.roomId);
  useEffect(() => {
    const chat = useChatStore.getState();
    const loadedAtOpen = readScope(chat.scopes, scope).loadedOnce;
    chat.join(target);
    if (!loadedAtOpen) chat.loadLatest(target);
    const offConnect = registerRealtimeListener('connect', () => {
      const c = useChatStore.getState();
      c.join(target);
      // What came while away joins what is shown; a scope never loaded gets its first page.
      if (readScope(c.scopes, scope).loadedOnce) c.mergeLatest(target);
      else c.loadLatest(target);
    });
    return () => {
      offConnect();
      useChatStore.getState().leave(target);
    };
  }, [scope, target]);
}
