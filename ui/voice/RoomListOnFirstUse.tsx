import { useLayoutEffect } from 'react';
import { useFirstUseStore } from '../core/layout/firstUse';
import { useLayoutStore } from '../core/layout/layoutStore';

/** The first time a channel is open, the room list opens with it: voice starts there. */
export function RoomListOnFirstUse(): null {
  useLayoutEffect(() => {
    const firstUse = useFirstUseStore.getState();
    if (firstUse.done['voice-rooms']) return;
    firstUse.markDone('voice-rooms');
    const layout = useLayoutStore.getState();
    if (!layout.modules.some((m) => m.id === 'voice-rooms')) layout.openModule({ id: 'voice-rooms', type: 'voice-rooms', title: 'Salas de voz' });
  }, []);
  return null;
}
