import { describe, expect, it } from 'vitest';
import { buildSnapshot, type SnapshotSources } from './snapshot';

const occupant = (userId: string) => ({ userId, username: userId, avatarUrl: null, speaking: false });
const room = (id: string) => ({ id, name: id, channel_id: 'c1', parent_id: null, is_command: false });

function sources(ids: string[], volumes: Record<string, number>, occupancy: SnapshotSources['occupancy']): SnapshotSources {
  return {
    user: null,
    channels: [],
    selectedChannelId: null,
    rooms: ids.map(room) as never,
    occupancy,
    voice: {
      currentRoomId: null, isMuted: false, hardMuted: false, isPtt: true, pttHeld: false, whisperTarget: null,
      whisperAllActive: false, whisperAllRoomIds: [], localSpeaking: false,
      occupants: Object.fromEntries(ids.map((id) => [id, occupant(id)])),
    },
    volumes,
    settings: { inputGain: 1, outputVolume: 1, noiseGateEnabled: true, noiseGateThreshold: -40 },
  };
}

describe('snapshot lookups by id', () => {
  it('find only entries stored under the id, never members every object inherits', () => {
    const ids = ['constructor', 'toString', 'valueOf', 'u1'];
    const snap = buildSnapshot(sources(ids, { u1: 0.5 }, { u1: { members: [{ username: 'ana' }] } }), ['voice', 'rooms']) as {
      voice: { occupants: { userId: string; volume: unknown }[] };
      rooms: { id: string; members: unknown }[];
    };
    expect(snap.voice.occupants.map((o) => [o.userId, o.volume])).toEqual([['constructor', 1], ['toString', 1], ['valueOf', 1], ['u1', 0.5]]);
    expect(snap.rooms.map((r) => [r.id, r.members])).toEqual([['constructor', []], ['toString', []], ['valueOf', []], ['u1', ['ana']]]);
  });
});
