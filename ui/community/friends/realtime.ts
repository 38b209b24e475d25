// Direct messages and friend changes from the service, and the reload after every (re)connection.
import { registerRealtimeListeners } from '../../core/realtime/listeners';
import { requestDing } from '../../core/people/ding';
import { useOwnStatusStore, type OwnStatus } from '../../core/people/ownStatus';
import { useAuthStore } from '../../core/stores/authStore';
import { useDirectMessageStore } from './directMessageStore';
import { useFriendsStore } from './friendsStore';
import type { DirectMessage } from './types';

/** A message from someone else dings, unless the user asked not to be disturbed. */
export function dingsFor(message: Pick<DirectMessage, 'fromUserId'>, ownUserId: string | null | undefined, ownStatus: OwnStatus): boolean {
  return message.fromUserId !== ownUserId && ownStatus !== 'dnd';
}

const isMessage = (m: unknown): m is DirectMessage =>
  typeof m === 'object' && m !== null && typeof (m as DirectMessage).fromUserId === 'string' && typeof (m as DirectMessage).toUserId === 'string';

export function friendsHandlers(deps: { ding(): void } = { ding: requestDing }) {
  const dms = () => useDirectMessageStore.getState();
  const refreshFriends = () => void useFriendsStore.getState().refresh();
  return {
    connect() {
      void dms().seedFromServer();
      refreshFriends();
    },
    'dm:message'(message: unknown) {
      if (!isMessage(message)) return;
      const own = useAuthStore.getState().user?.id;
      dms().applyIncoming(message, own);
      if (dingsFor(message, own, useOwnStatusStore.getState().status)) deps.ding();
    },
    'dm:deleted'(message: unknown) {
      if (isMessage(message) && typeof message.id === 'string' && message.deletedAt) dms().applyDeleted(message);
    },
    'dm:read'(p: { withUserId?: unknown } | undefined) {
      if (typeof p?.withUserId === 'string') dms().applyRead(p.withUserId);
    },
    'friend:request': refreshFriends,
    'friend:accepted': refreshFriends,
    'friend:removed': refreshFriends,
  };
}

export const registerFriendsListeners = () => registerRealtimeListeners(friendsHandlers());
