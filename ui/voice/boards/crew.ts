// Who is in a room, as the boards draw it: in the user's own room the user and the occupants with
// their speaking flags, in any other room the members the service reports (never speaking).
import type { StatusMember } from '../../community/channels/channelStore';
import type { Occupant } from '../voiceStore';

export interface CrewMember {
  key: string;
  name: string;
  avatarUrl: string | null;
  speaking: boolean;
  status?: string;
  muted?: boolean;
  deafened?: boolean;
  /** Known for the occupants of the user's room: their volume can be set. */
  userId?: string;
  self?: boolean;
}

export interface CrewSources {
  currentRoomId: string | null;
  self: { id: string; username: string; avatarUrl: string | null; status?: string; speaking: boolean; muted: boolean; deafened: boolean } | null;
  occupants: Record<string, Occupant>;
  channelsStatus: Record<string, { members: StatusMember[] } | undefined>;
  pictures: Record<string, string>;
}

const picture = (pictures: Record<string, string>, name: string, url: string | null | undefined) =>
  url || (Object.prototype.hasOwnProperty.call(pictures, name) ? pictures[name] : null) || null;

export function crewOf(roomId: string, src: CrewSources): CrewMember[] {
  if (roomId === src.currentRoomId) {
    const out: CrewMember[] = [];
    if (src.self)
      out.push({ key: `self:${src.self.id}`, name: src.self.username, avatarUrl: src.self.avatarUrl, speaking: src.self.speaking, status: src.self.status, muted: src.self.muted, deafened: src.self.deafened, self: true });
    for (const o of Object.values(src.occupants))
      out.push({ key: `user:${o.userId}`, name: o.username, avatarUrl: picture(src.pictures, o.username, o.avatarUrl), speaking: o.speaking, status: o.status, muted: o.muted, deafened: o.deafened, userId: o.userId });
    return out;
  }
  const entry = Object.prototype.hasOwnProperty.call(src.channelsStatus, roomId) ? src.channelsStatus[roomId] : undefined;
  return (entry?.members ?? []).map((m) => ({
    key: `name:${m.username}`,
    name: m.username,
    avatarUrl: picture(src.pictures, m.username, m.avatarUrl),
    speaking: false,
    status: m.status,
    muted: m.muted,
    deafened: m.deafened,
  }));
}
