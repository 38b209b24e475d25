// An open fleet view loads its channel's fleet, and loads it again after every reconnection: the
// changes made while the connection was down were never sent to it.
import { useEffect } from 'react';
import { registerRealtimeListener } from '../../core/realtime/listeners';
import { useFleetStore } from './fleetStore';

export function useFleetSync(channelId: string | null | undefined): void {
  useEffect(() => {
    if (!channelId) return;
    void useFleetStore.getState().fetchFleet(channelId);
    return registerRealtimeListener('connect', () => void useFleetStore.getState().fetchFleet(channelId));
  }, [channelId]);
}
