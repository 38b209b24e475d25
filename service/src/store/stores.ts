import type { DB } from '../db.js';
import { Availability } from './availability.js';
import { Boards } from './boards.js';
import { Channels } from './channels.js';
import { Chat } from './chat.js';
import { CreationOrder } from './creation-order.js';
import { DirectMessages } from './direct-messages.js';
import { Documents } from './documents.js';
import { Events } from './events.js';
import { Fleet } from './fleet.js';
import { Friends } from './friends.js';
import { Members } from './members.js';
import { Pictures } from './pictures.js';
import { Plugins } from './plugins.js';
import { Roles } from './roles.js';
import { Rooms } from './rooms.js';
import { Statuses } from './statuses.js';
import { Users } from './users.js';

/** Every table's access, sharing one connection so a store can join another's transaction. */
export interface Stores {
  users: Users;
  channels: Channels;
  members: Members;
  rooms: Rooms;
  roles: Roles;
  chat: Chat;
  directMessages: DirectMessages;
  friends: Friends;
  pictures: Pictures;
  statuses: Statuses;
  fleet: Fleet;
  events: Events;
  availability: Availability;
  boards: Boards;
  documents: Documents;
  plugins: Plugins;
}

export function createStores(db: DB): Stores {
  const order = new CreationOrder(db);
  const members = new Members(db, order);
  const roles = new Roles(db);
  return {
    users: new Users(db), channels: new Channels(db, members, roles), members, rooms: new Rooms(db, order), roles,
    chat: new Chat(db), directMessages: new DirectMessages(db), friends: new Friends(db), pictures: new Pictures(db),
    statuses: new Statuses(db), fleet: new Fleet(db), events: new Events(db), availability: new Availability(db),
    boards: new Boards(db), documents: new Documents(db), plugins: new Plugins(db),
  };
}
