import { apiBaseUrl } from '../config';
import { apiRequest } from './client';
import type { Channel, GooglePollAnswer, Member, Role, Room, ShipRecord, User } from './types';

type Token = string | null | undefined;

const json = (method: string, body?: unknown) =>
  body === undefined ? { method } : { method, body: JSON.stringify(body) };
// Only free-text path segments (plugin ids, data keys) are encoded; ids are used as given.
const enc = encodeURIComponent;

export const api = {
  auth: {
    register: (username: string, password: string) =>
      apiRequest<unknown>('/api/auth/register', json('POST', { username, password })),
    login: (username: string, password: string) =>
      apiRequest<unknown>('/api/auth/login', json('POST', { username, password })),
    googleStart: (sessionId: string) => `${apiBaseUrl}/api/auth/google/start?session_id=${sessionId}`,
    googlePoll: (sessionId: string) =>
      apiRequest<GooglePollAnswer>(`/api/auth/google/poll?session_id=${sessionId}`),
    updateProfile: (changes: { username?: string; avatarUrl?: string | null }, token: Token) =>
      apiRequest<{ user: User; token: string }>('/api/auth/profile', json('PATCH', changes), token),
    me: (token: Token) => apiRequest<User>('/api/auth/me', {}, token),
  },

  channels: {
    list: (token: Token) => apiRequest<Channel[]>('/api/channels', {}, token),
    create: (name: string, token: Token) =>
      apiRequest<Channel>('/api/channels', json('POST', { name: name.trim() }), token),
    join: (inviteCode: string, token: Token) =>
      apiRequest<Channel>('/api/channels/join', json('POST', { invite_code: inviteCode.trim() }), token),
    rooms: (channelId: string, token: Token) => apiRequest<Room[]>(`/api/channels/${channelId}/rooms`, {}, token),
    createRoom: (channelId: string, name: string, token: Token, parentId: string | null = null) =>
      apiRequest<Room>(`/api/channels/${channelId}/rooms`, json('POST', { name, parentId }), token),
    renameRoom: (channelId: string, roomId: string, name: string, token: Token) =>
      apiRequest<Room>(`/api/channels/${channelId}/rooms/${roomId}`, json('PATCH', { name }), token),
    setRoomCommand: (channelId: string, roomId: string, isCommand: boolean, token: Token) =>
      apiRequest<Room>(`/api/channels/${channelId}/rooms/${roomId}`, json('PATCH', { isCommand }), token),
    updateRoomTactical: (
      channelId: string,
      roomId: string,
      changes: { tacticalShipId?: string | null; tacticalViewMode?: 'top' | 'side' | null },
      token: Token,
    ) => {
      const body: Record<string, unknown> = {};
      if (changes.tacticalShipId !== undefined) body.tacticalShipId = changes.tacticalShipId;
      if (changes.tacticalViewMode !== undefined) body.tacticalViewMode = changes.tacticalViewMode;
      return apiRequest<Partial<Room>>(`/api/channels/${channelId}/rooms/${roomId}`, json('PATCH', body), token);
    },
    deleteRoom: (channelId: string, roomId: string, token: Token) =>
      apiRequest<void>(`/api/channels/${channelId}/rooms/${roomId}`, json('DELETE'), token),
    members: (channelId: string, token: Token) => apiRequest<Member[]>(`/api/channels/${channelId}/members`, {}, token),
    updateChannel: (channelId: string, changes: { name?: string; imageUrl?: string | null }, token: Token) =>
      apiRequest<Channel>(`/api/channels/${channelId}`, json('PATCH', changes), token),
    kickMember: (channelId: string, userId: string, token: Token) =>
      apiRequest<void>(`/api/channels/${channelId}/members/${userId}`, json('DELETE'), token),
    updateMemberRole: (channelId: string, userId: string, role: 'member' | 'admin', token: Token) =>
      apiRequest<void>(`/api/channels/${channelId}/members/${userId}`, json('PATCH', { role }), token),
    leaveChannel: (channelId: string, token: Token) =>
      apiRequest<void>(`/api/channels/${channelId}/leave`, json('POST'), token),
    deleteChannel: (channelId: string, token: Token) =>
      apiRequest<void>(`/api/channels/${channelId}`, json('DELETE'), token),
  },

  roles: {
    permissions: (token: Token) => apiRequest<{ permissions: string[] }>('/api/channels/permissions', {}, token),
    list: (channelId: string, token: Token) => apiRequest<Role[]>(`/api/channels/${channelId}/roles`, {}, token),
    memberRoles: (channelId: string, token: Token) =>
      apiRequest<Record<string, string[]>>(`/api/channels/${channelId}/member-roles`, {}, token),
    create: (channelId: string, role: { name: string; color: string | null; permissions: string[] }, token: Token) =>
      apiRequest<Role>(`/api/channels/${channelId}/roles`, json('POST', role), token),
    update: (channelId: string, roleId: string, changes: { name?: string; color?: string | null; permissions?: string[] }, token: Token) =>
      apiRequest<Role>(`/api/channels/${channelId}/roles/${roleId}`, json('PATCH', changes), token),
    remove: (channelId: string, roleId: string, token: Token) =>
      apiRequest<void>(`/api/channels/${channelId}/roles/${roleId}`, json('DELETE'), token),
    setMemberRoles: (channelId: string, userId: string, roleIds: string[], token: Token) =>
      apiRequest<void>(`/api/channels/${channelId}/members/${userId}/roles`, json('PUT', { roleIds }), token),
  },

  events: {
    list: (channelId: string, token: Token, from?: string, to?: string) =>
      apiRequest<{ events: unknown[]; rsvps: unknown[] }>(`/api/events?${eventsQuery(channelId, from, to)}`, {}, token),
    get: (eventId: string, token: Token) => apiRequest<unknown>(`/api/events/${eventId}`, {}, token),
    create: (
      event: {
        channelId: string;
        title: string;
        description: string | null;
        startsAt: string;
        durationMin: number;
        roomId: string | null;
        color: string;
      },
      token: Token,
    ) => apiRequest<void>('/api/events', json('POST', event), token),
    patch: (eventId: string, changes: Record<string, unknown>, token: Token) =>
      apiRequest<void>(`/api/events/${eventId}`, json('PATCH', changes), token),
    delete: (eventId: string, token: Token) => apiRequest<void>(`/api/events/${eventId}`, json('DELETE'), token),
    rsvp: (eventId: string, status: 'going' | 'maybe' | 'declined', token: Token) =>
      apiRequest<void>(`/api/events/${eventId}/rsvp`, json('PUT', { status }), token),
  },

  availability: {
    list: (channelId: string, token: Token) =>
      apiRequest<{ blocks: { userId: string; dayOfWeek: number; startMin: number; endMin: number }[] }>(
        `/api/availability?channelId=${channelId}`,
        {},
        token,
      ),
    setDay: (channelId: string, dayOfWeek: number, blocks: { startMin: number; endMin: number }[], token: Token) =>
      apiRequest<void>('/api/availability', json('PUT', { channelId, dayOfWeek, blocks }), token),
    clearDay: (channelId: string, dayOfWeek: number, token: Token) =>
      apiRequest<void>(`/api/availability?channelId=${channelId}&dayOfWeek=${dayOfWeek}`, json('DELETE'), token),
  },

  fleet: {
    list: (channelId: string, token: Token) => apiRequest<ShipRecord[]>(`/api/fleet/${channelId}`, {}, token),
    create: (channelId: string, ship: { shipId: string; viewMode: string; posX: number; posY: number }, token: Token) =>
      apiRequest<ShipRecord>(`/api/fleet/${channelId}`, json('POST', ship), token),
    update: (
      channelId: string,
      id: string,
      changes: { posX?: number; posY?: number; viewMode?: string; roomId?: string | null },
      token: Token,
    ) => apiRequest<ShipRecord>(`/api/fleet/${channelId}/${id}`, json('PATCH', changes), token),
    remove: (channelId: string, id: string, token: Token) =>
      apiRequest<void>(`/api/fleet/${channelId}/${id}`, json('DELETE'), token),
  },

  friends: {
    list: (token: Token) => apiRequest<{ friends: unknown[]; incoming: unknown[]; outgoing: unknown[] }>('/api/friends', {}, token),
    sendRequest: (username: string, token: Token) =>
      apiRequest<void>('/api/friends/requests', json('POST', { username: username.trim() }), token),
    acceptRequest: (friendshipId: string, token: Token) =>
      apiRequest<void>(`/api/friends/requests/${friendshipId}/accept`, json('POST'), token),
    remove: (userId: string, token: Token) => apiRequest<void>(`/api/friends/${userId}`, json('DELETE'), token),
  },

  dms: {
    conversations: (token: Token) =>
      apiRequest<
        {
          peerId: string;
          username: string;
          avatarUrl: string | null;
          lastContent: string;
          lastAt: string;
          lastIsMine: boolean;
          unread: number;
        }[]
      >('/api/dms/conversations', {}, token),
  },

  plugins: {
    catalog: (token: Token) => apiRequest<unknown>('/api/plugins', {}, token),
    revocations: (token: Token) => apiRequest<{ revoked: string[] }>('/api/plugins/revocations', {}, token),
    manifest: (pluginId: string, token: Token) => apiRequest<unknown>(`/api/plugins/${enc(pluginId)}/manifest`, {}, token),
    channelInstalls: (channelId: string, token: Token) => apiRequest<unknown>(`/api/channels/${channelId}/plugins`, {}, token),
    install: (channelId: string, pluginId: string, version: string, token: Token) =>
      apiRequest<unknown>(`/api/channels/${channelId}/plugins`, json('POST', { pluginId, version }), token),
    setEnabled: (channelId: string, pluginId: string, enabled: boolean, token: Token) =>
      apiRequest<unknown>(`/api/channels/${channelId}/plugins/${enc(pluginId)}`, json('PATCH', { enabled }), token),
    uninstall: (channelId: string, pluginId: string, token: Token) =>
      apiRequest<unknown>(`/api/channels/${channelId}/plugins/${enc(pluginId)}`, json('DELETE'), token),
    dataGet: (channelId: string, pluginId: string, key: string, token: Token) =>
      apiRequest<unknown>(pluginDataPath(channelId, pluginId, key), {}, token),
    dataPut: (channelId: string, pluginId: string, key: string, value: unknown, token: Token) =>
      apiRequest<unknown>(pluginDataPath(channelId, pluginId, key), json('PUT', { value }), token),
    dataDelete: (channelId: string, pluginId: string, key: string, token: Token) =>
      apiRequest<unknown>(pluginDataPath(channelId, pluginId, key), json('DELETE'), token),
    members: (channelId: string, pluginId: string, token: Token) =>
      apiRequest<unknown>(`/api/channels/${channelId}/plugins/${enc(pluginId)}/members`, {}, token),
  },
};

function pluginDataPath(channelId: string, pluginId: string, key: string): string {
  return `/api/channels/${channelId}/plugins/${enc(pluginId)}/data/${enc(key)}`;
}

export function eventsQuery(channelId: string, from?: string, to?: string): string {
  const q = new URLSearchParams({ channelId });
  if (from) q.set('from', from);
  if (to) q.set('to', to);
  return q.toString();
}
