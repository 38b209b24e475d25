// What friends and direct messages add: the two windows, the dock button with its badge and the
// realtime listeners.
import { registerDockEntry, registerModule, type DockEntry } from '../../core/layout/registry';
import { useLayoutStore } from '../../core/layout/layoutStore';
import { useAuthStore } from '../../core/stores/authStore';
import { installPeopleActions } from '../../core/people/peopleActions';
import { totalUnread, useDirectMessageStore } from './directMessageStore';
import { DirectMessageWindow } from './DirectMessageWindow';
import { relationWith, sendFriendRequest, useFriendsStore } from './friendsStore';
import { FriendsWindow } from './FriendsWindow';
import { FRIENDS_MODULE, openDirectMessage, toggleFriendsWindow } from './open';
import { registerFriendsListeners } from './realtime';

export { openDirectMessage } from './open';
export { sendFriendRequest } from './friendsStore';

export const friendsBadge = () => totalUnread(useDirectMessageStore.getState().unread) + useFriendsStore.getState().incoming.length;

const dockEntry = (): DockEntry => ({
  id: 'friends',
  label: 'Amigos',
  icon: '🤝',
  origin: 'core',
  order: 90,
  build() {
    const open = useLayoutStore.getState().modules.some((m) => m.id === FRIENDS_MODULE);
    return {
      tooltip: 'Amigos y mensajes directos',
      enabled: true,
      active: open ? 'group' : 'inactive',
      badge: friendsBadge(),
      onClick: toggleFriendsWindow,
    };
  },
});

export function registerFriends(): void {
  registerFriendsListeners();
  registerModule({
    id: 'friends',
    title: 'Amigos',
    surface: 'canvas',
    origin: 'core',
    component: FriendsWindow,
    defaultSize: { width: 360, height: 560 },
    closeOnChannelSwitch: false,
  });
  registerModule({
    id: 'dm',
    title: 'Mensaje directo',
    surface: 'canvas',
    origin: 'core',
    component: DirectMessageWindow,
    defaultSize: { width: 400, height: 520 },
    closeOnChannelSwitch: false,
  });
  registerDockEntry(dockEntry());
  installPeopleActions({ openDirectMessage, sendFriendRequest: (name) => void sendFriendRequest(name), relation: relationWith });

  // The dock builds its entries when it renders; registering the entry anew renders the new badge.
  let badge = friendsBadge();
  const onChange = () => {
    const next = friendsBadge();
    if (next === badge) return;
    badge = next;
    registerDockEntry(dockEntry());
  };
  useDirectMessageStore.subscribe(onChange);
  useFriendsStore.subscribe(onChange);

  // Another user's conversations and friends must not show after a sign-out.
  let userId = useAuthStore.getState().user?.id;
  useAuthStore.subscribe((s) => {
    if (s.user?.id === userId) return;
    userId = s.user?.id;
    useDirectMessageStore.getState().reset();
    useFriendsStore.getState().reset();
  });
}
