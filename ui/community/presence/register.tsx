// What presence adds to the core: the status listeners, the session that sends the own status and
// tracks automatic away, and the status menu.
import { registerDockEntry, registerPanel } from '../../core/layout/registry';
import { useLayoutStore } from '../../core/layout/layoutStore';
import { useChannelStore } from '../channels/channelStore';
import { MembersBar } from './MembersBar';
import { registerPresenceListeners } from './realtime';
import { PresenceSession } from './session';
import { StatusMenu } from './StatusMenu';

export function registerPresence(): void {
  registerPresenceListeners();
  registerPanel({ id: 'presence-session', slot: 'session', order: 10, component: PresenceSession });
  registerPanel({ id: 'status-menu', slot: 'session', order: 20, component: StatusMenu });
  registerPanel({ id: 'members-bar', slot: 'channel', order: 50, component: MembersBar });
  registerDockEntry({
    id: 'companions',
    label: 'Compañeros',
    icon: '👥',
    origin: 'core',
    order: 80,
    build() {
      const channel = useChannelStore.getState().selectedChannelId;
      const visible = useLayoutStore.getState().connectedBarVisible;
      return {
        tooltip: 'Compañeros conectados\nMuestra/oculta la barra lateral',
        enabled: !!channel,
        active: channel && visible ? 'group' : 'inactive',
        onClick: () => useLayoutStore.getState().setConnectedBarVisible(!useLayoutStore.getState().connectedBarVisible),
      };
    },
  });
}
