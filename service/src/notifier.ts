/** What the REST side tells the realtime side after a change that affects connected clients. */
export interface RealtimeNotifier {
  memberJoined(channelId: string, userId: string): void;
  /** `kickedBy` names whoever removed the member; absent when the member left. */
  memberRemoved(channelId: string, userId: string, kickedBy?: string): void;
  roomsDeleted(channelId: string, roomIds: string[]): void;
  channelDeleted(channelId: string, roomIds: string[], memberIds: string[]): void;
  /** Live connections opened with a revoked token are closed. */
  tokenRevoked(tokenHash: string): void;
  /** Both users of a friend request or friendship learn of the change. */
  friendsChanged(event: FriendEvent, friendshipId: string, userA: string, userB: string): void;
}

export type FriendEvent = 'friend:request' | 'friend:accepted' | 'friend:removed';

/** Stands in while the realtime side is not up: with nobody connected there is nobody to tell. */
export const noopNotifier: RealtimeNotifier = {
  memberJoined() { /* nobody to tell */ },
  memberRemoved() { /* nobody to tell */ },
  roomsDeleted() { /* nobody to tell */ },
  channelDeleted() { /* nobody to tell */ },
  tokenRevoked() { /* nobody to tell */ },
  friendsChanged() { /* nobody to tell */ },
};
