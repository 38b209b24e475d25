// What presence adds to the core: the status listeners, the session that sends the own status and
// tracks automatic away, and the status menu.
import { registerPanel } from '../../core/layout/registry';
import { registerPresenceListeners } from './realtime';
import { PresenceSession } from './session';
import { StatusMenu } from './StatusMenu';

export function registerPresence(): void {
  registerPresenceListeners();
  registerPanel({ id: 'presence-session', slot: 'session', order: 10, component: PresenceSession });
  registerPanel({ id: 'status-menu', slot: 'session', order: 20, component: StatusMenu });
}
