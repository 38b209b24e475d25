import { useLayoutStore } from '../../core/layout/layoutStore';
import type { Peer } from './types';

export const FRIENDS_MODULE = 'friends';
export const dmModuleId = (peerId: string) => `dm:${peerId}`;

/** Opens (or brings forward) the direct-message window with a user. */
export function openDirectMessage(peer: Peer): void {
  useLayoutStore.getState().openModule({ id: dmModuleId(peer.id), type: 'dm', title: 'Mensaje directo', peerId: peer.id, peerName: peer.username });
}

export function toggleFriendsWindow(): void {
  const layout = useLayoutStore.getState();
  if (layout.modules.some((m) => m.id === FRIENDS_MODULE)) layout.closeModule(FRIENDS_MODULE);
  else layout.openModule({ id: FRIENDS_MODULE, type: 'friends', title: 'Amigos' });
}
