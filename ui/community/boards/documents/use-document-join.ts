// An open document viewer's place in the channel's document scope: join (answered by
// "document:state"), join again after each reconnection since the service forgot it, and on
// close leave and empty the store.
import { useEffect, useState } from 'react';
import { registerRealtimeListener } from '../../../core/realtime/listeners';
import { getSocket } from '../../../core/realtime/socket';
import { emitToBoard } from '../emit';
import { useDocumentStore } from './documentStore';

export const NO_SOCKET_TEXT = 'ERROR: socket no disponible al montar';

/** The error line's text when the viewer could not join, or null. */
export function useDocumentJoin(channelId: string): string | null {
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    // A connection still being made joins from its "connect".
    setError(getSocket() ? null : NO_SOCKET_TEXT);
    emitToBoard('document:join', { channelId });
    const offConnect = registerRealtimeListener('connect', () => {
      setError(null);
      emitToBoard('document:join', { channelId });
    });
    return () => {
      offConnect();
      emitToBoard('document:leave', { channelId });
      useDocumentStore.getState().reset();
    };
  }, [channelId]);
  return error;
}
