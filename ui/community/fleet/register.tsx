// The fleet data: the realtime listeners that keep every channel's ship list current, and the
// reset when the session's user changes. The boards that draw it are voice's (voice/boards).
import { useEffect } from 'react';
import { registerPanel } from '../../core/layout/registry';
import { useAuthStore } from '../../core/stores/authStore';
import { useFleetStore } from './fleetStore';
import { registerFleetListeners } from './realtime';

/** Another user's session must not see this one's fleets. */
function FleetSession(): null {
  const userId = useAuthStore((s) => s.user?.id ?? null);
  useEffect(() => () => useFleetStore.getState().reset(), [userId]);
  return null;
}

export function registerFleet(): void {
  registerFleetListeners();
  registerPanel({ id: 'fleet-session', slot: 'session', order: 40, component: FleetSession });
}
