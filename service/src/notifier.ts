import type { DocumentRecord } from './store/documents.js';
import type { EventRecord } from './store/events.js';
import type { ShipRecord } from './store/fleet.js';

/** What the REST side tells the realtime side after a change that affects connected clients. */
export interface RealtimeNotifier {
  memberJoined(channelId: string, userId: string): void;
  /** `kickedBy` names whoever removed the member; absent when the member left. */
  memberRemoved(channelId: string, userId: string, kickedBy?: string): void;
  /** `unbound`: the ships and events that were in the deleted rooms, now in none. */
  roomsDeleted(channelId: string, roomIds: string[], unbound?: RoomsUnbound): void;
  channelDeleted(channelId: string, roomIds: string[], memberIds: string[]): void;
  /** Live connections opened with a revoked token are closed. */
  tokenRevoked(tokenHash: string): void;
  /** Both users of a friend request or friendship learn of the change. */
  friendsChanged(event: FriendEvent, friendshipId: string, userA: string, userB: string): void;
  /** A change of the channel's fleet board, for every member of the channel. */
  fleetChanged(channelId: string, event: FleetEvent, payload: object): void;
  /** A change of the channel's calendar, for the connections that opened it. */
  calendarChanged(channelId: string, event: CalendarEvent, payload: object): void;
  /** A document uploaded to, or deleted from, the channel, for its open document viewers. */
  documentShared(channelId: string, document: DocumentRecord): void;
  documentDeleted(channelId: string, documentId: string): void;
  /** A channel's plugin installs changed, for the connections following them. */
  pluginInstallsChanged(channelId: string): void;
  /** Plugins revoked for everyone, for every connection. */
  pluginsRevoked(pluginIds: string[]): void;
}

export type FriendEvent = 'friend:request' | 'friend:accepted' | 'friend:removed';
export type FleetEvent = 'fleet:ship-added' | 'fleet:ship-updated' | 'fleet:ship-removed';
export type CalendarEvent = 'event:created' | 'event:updated' | 'event:deleted' | 'event:rsvp' | 'availability:updated';

export interface RoomsUnbound {
  ships: ShipRecord[];
  events: EventRecord[];
}

/** Stands in while the realtime side is not up: with nobody connected there is nobody to tell. */
export const noopNotifier: RealtimeNotifier = {
  memberJoined() { /* nobody to tell */ },
  memberRemoved() { /* nobody to tell */ },
  roomsDeleted() { /* nobody to tell */ },
  channelDeleted() { /* nobody to tell */ },
  tokenRevoked() { /* nobody to tell */ },
  friendsChanged() { /* nobody to tell */ },
  fleetChanged() { /* nobody to tell */ },
  calendarChanged() { /* nobody to tell */ },
  documentShared() { /* nobody to tell */ },
  documentDeleted() { /* nobody to tell */ },
  pluginInstallsChanged() { /* nobody to tell */ },
  pluginsRevoked() { /* nobody to tell */ },
};
