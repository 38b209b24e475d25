// An open channel board's place in the service's whiteboard scope: join, take what arrives, join
// again after each reconnection (the service forgets who was in, and "whiteboard:init" brings the
// whole history back), leave on close. The personal board (no channel) never joins.
import { useEffect } from 'react';
import { registerRealtimeListeners } from '../../../core/realtime/listeners';
import { useAuthStore } from '../../../core/stores/authStore';
import { emitToBoard } from '../emit';
import { readCursor, readSegment, type RemoteCursor, type Segment } from './surface';

export interface BoardEvents {
  /** The whole picture again: clear, then these segments in order, and these cursors. */
  init(history: Segment[], cursors: RemoteCursor[]): void;
  draw(segment: Segment): void;
  cursor(cursor: RemoteCursor): void;
  cursorLeave(userId: string): void;
  clear(): void;
}

const ownId = () => useAuthStore.getState().user?.id ?? null;
const list = (raw: unknown): unknown[] => (Array.isArray(raw) ? raw : []);

/** `events` must keep its identity (a ref or module-level functions): a new one re-joins. */
export function useWhiteboardScope(channelId: string | null, events: BoardEvents): void {
  useEffect(() => {
    if (!channelId) return;
    const off = registerRealtimeListeners({
      'whiteboard:init': (p: { history?: unknown; cursors?: unknown }) => {
        const history = list(p?.history).map(readSegment).filter((s): s is Segment => s !== null);
        const me = ownId();
        const cursors = list(p?.cursors).map(readCursor).filter((c): c is RemoteCursor => c !== null && c.userId !== me);
        events.init(history, cursors);
      },
      'whiteboard:draw': (p: { segment?: unknown }) => {
        const segment = readSegment(p?.segment);
        if (segment) events.draw(segment);
      },
      'whiteboard:cursor': (p: unknown) => {
        const cursor = readCursor(p);
        if (cursor && cursor.userId !== ownId()) events.cursor(cursor);
      },
      'whiteboard:cursor-leave': (p: { userId?: unknown }) => {
        if (typeof p?.userId === 'string') events.cursorLeave(p.userId);
      },
      'whiteboard:clear': () => events.clear(),
      connect: () => emitToBoard('whiteboard:join', { channelId }),
    });
    emitToBoard('whiteboard:join', { channelId });
    return () => {
      off();
      emitToBoard('whiteboard:leave', { channelId });
    };
  }, [channelId, events]);
}
