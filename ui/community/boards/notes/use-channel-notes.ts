// An open channel notes window's place in the service's notes scope: join, take the text that
// arrives, join again after each reconnection (and get the text again), and on close send what
// is still waiting before leaving, so the last keystrokes are not lost.
import { useEffect, useRef, useState } from 'react';
import { registerRealtimeListeners } from '../../../core/realtime/listeners';
import { emitToBoard } from '../emit';
import { NotesSync } from './notesSync';

export function useChannelNotes(channelId: string): { text: string; edit(text: string): void } {
  const [text, setText] = useState('');
  const sync = useRef<NotesSync | null>(null);

  useEffect(() => {
    const s = new NotesSync({ send: (content) => emitToBoard('notes:update', { channelId, content }), onText: setText });
    sync.current = s;
    setText('');
    const off = registerRealtimeListeners({
      'notes:init': (p: { content?: unknown }) => s.receive(p?.content, 'init'),
      'notes:update': (p: { content?: unknown }) => s.receive(p?.content, 'update'),
      connect: () => emitToBoard('notes:join', { channelId }),
    });
    emitToBoard('notes:join', { channelId });
    return () => {
      off();
      if (sync.current === s) sync.current = null;
      s.close();
      emitToBoard('notes:leave', { channelId });
    };
  }, [channelId]);

  return {
    text,
    edit(next) {
      const s = sync.current;
      if (!s) return;
      s.edit(next);
      setText(s.content);
    },
  };
}
