// Records as the service sends them; the snake_case/camelCase mix is the service's own.
export interface User {
  id: string;
  username: string;
  email?: string;
  avatarUrl: string | null;
}

export type ChannelRole = 'owner' | 'admin' | 'member';

export interface Channel {
  id: string;
  name: string;
  image_url: string | null;
  invite_code: string;
  owner_id: string;
  my_role: ChannelRole;
  is_owner: boolean;
  my_permissions?: string[];
}

export interface Room {
  id: string;
  channel_id: string;
  name: string;
  parent_id: string | null;
  is_command: boolean;
  tactical_ship_id: string | null;
  tactical_view_mode: 'top' | 'side' | null;
}

export interface Member {
  id: string;
  username: string;
  avatarUrl: string | null;
  role: ChannelRole;
}

export interface Role {
  id: string;
  name: string;
  color: string | null;
  permissions: string[];
  position: number;
  isEveryone: boolean;
}

export interface ShipRecord {
  id: string;
  channel_id: string;
  ship_id: string;
  view_mode: string;
  pos_x: number;
  pos_y: number;
  room_id: string | null;
}

export type GooglePollAnswer = { status: 'done'; token: string; user: User } | { status: string; token?: undefined; user?: undefined };
