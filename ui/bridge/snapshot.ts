// The state companions see: a snapshot of six keys, each built from the stores as they are now.
// Picture URLs go out absolute: the service's paths mean nothing to a companion.
import type { Channel, Room } from '../core/api/types';
import { absolutePictureUrl } from '../core/ui/pictureSource';
import { ownEntry } from '../core/people/userMap';

export type SnapshotKey = 'user' | 'selectedChannelId' | 'channels' | 'rooms' | 'voice' | 'audio';
export const SNAPSHOT_KEYS: SnapshotKey[] = ['user', 'selectedChannelId', 'channels', 'rooms', 'voice', 'audio'];

export interface SnapshotSources {
  user: { id: string; username: string; avatarUrl?: string | null } | null;
  channels: Channel[];
  selectedChannelId: string | null;
  rooms: Room[];
  /** Room id → the user names in it. */
  occupancy: Record<string, { members: { username: string }[] }>;
  voice: {
    currentRoomId: string | null;
    isMuted: boolean;
    hardMuted: boolean;
    isPtt: boolean;
    pttHeld: boolean;
    whisperTarget: string | null;
    whisperAllActive: boolean;
    whisperAllRoomIds: string[];
    localSpeaking: boolean;
    occupants: Record<string, { userId: string; username: string; avatarUrl: string | null; speaking: boolean }>;
  };
  volumes: Record<string, number>;
  settings: { inputGain: number; outputVolume: number; noiseGateEnabled: boolean; noiseGateThreshold: number };
}

const BUILDERS: Record<SnapshotKey, (s: SnapshotSources) => unknown> = {
  user: ({ user }) => (user ? { id: user.id, username: user.username, avatarUrl: absolutePictureUrl(user.avatarUrl) } : null),
  selectedChannelId: (s) => s.selectedChannelId,
  channels: (s) => s.channels.map((c) => ({ id: c.id, name: c.name, invite_code: c.invite_code, owner_id: c.owner_id, image_url: absolutePictureUrl(c.image_url) })),
  rooms: (s) =>
    s.rooms.map((r) => ({
      id: r.id, name: r.name, channel_id: r.channel_id, parent_id: r.parent_id, is_command: r.is_command,
      members: (ownEntry(s.occupancy, r.id)?.members ?? []).map((m) => m.username),
    })),
  voice: ({ voice: v, volumes }) => ({
    inRoom: v.currentRoomId !== null,
    currentRoomId: v.currentRoomId,
    isMuted: v.isMuted,
    isDeafened: v.hardMuted,
    isPtt: v.isPtt,
    pttHeld: v.pttHeld,
    whisperTarget: v.whisperTarget,
    whisperAllActive: v.whisperAllActive,
    whisperAllRoomIds: v.whisperAllRoomIds,
    localSpeaking: v.localSpeaking,
    occupants: Object.values(v.occupants).map((o) => ({
      userId: o.userId, username: o.username, avatarUrl: absolutePictureUrl(o.avatarUrl), speaking: o.speaking, volume: ownEntry(volumes, o.userId) ?? 1,
    })),
  }),
  audio: ({ settings: a }) => ({
    inputGain: a.inputGain,
    outputVolume: a.outputVolume,
    noiseSuppressorEnabled: true,
    noiseGateEnabled: a.noiseGateEnabled,
    noiseGateThreshold: a.noiseGateThreshold,
  }),
};

export function snapshotPart(key: SnapshotKey, sources: SnapshotSources): unknown {
  return BUILDERS[key](sources);
}

export function buildSnapshot(sources: SnapshotSources, keys: readonly SnapshotKey[] = SNAPSHOT_KEYS): Record<string, unknown> {
  return Object.fromEntries(keys.map((k) => [k, BUILDERS[k](sources)]));
}
