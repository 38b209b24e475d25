import { describe, expect, it } from 'vitest';
import { apiBaseUrl } from '../core/config';
import { buildSnapshot, type SnapshotSources } from './snapshot';

const AVATAR = '/api/users/u1/avatar?v=0123456789abcdef';
const CHANNEL = '/api/channels/c1/image?v=fedcba9876543210';

function sources(): SnapshotSources {
  return {
    user: { id: 'me', username: 'Yo', avatarUrl: AVATAR },
    channels: [
      { id: 'c1', name: 'Norte', image_url: CHANNEL, invite_code: 'X', owner_id: 'me' },
      { id: 'c2', name: 'Sur', image_url: 'https://cdn.example/s.png', invite_code: 'Y', owner_id: 'me' },
      { id: 'c3', name: 'Este', image_url: null, invite_code: 'Z', owner_id: 'me' },
    ] as never,
    selectedChannelId: null,
    rooms: [],
    occupancy: {},
    voice: {
      currentRoomId: 'r1', isMuted: false, hardMuted: false, isPtt: true, pttHeld: false, whisperTarget: null,
      whisperAllActive: false, whisperAllRoomIds: [], localSpeaking: false,
      occupants: {
        u1: { userId: 'u1', username: 'ana', avatarUrl: AVATAR, speaking: false },
        u2: { userId: 'u2', username: 'bo', avatarUrl: null, speaking: false },
      },
    },
    volumes: {},
    settings: { inputGain: 1, outputVolume: 1, noiseGateEnabled: true, noiseGateThreshold: -40 },
  };
}

describe('companion snapshot pictures', () => {
  it('sends the service paths as absolute URLs and keeps other pictures as they are', () => {
    const snap = buildSnapshot(sources(), ['user', 'channels', 'voice']) as {
      user: { avatarUrl: string | null };
      channels: { image_url: string | null }[];
      voice: { occupants: { avatarUrl: string | null }[] };
    };
    expect(snap.user.avatarUrl).toBe(`${apiBaseUrl}${AVATAR}`);
    expect(snap.channels.map((c) => c.image_url)).toEqual([`${apiBaseUrl}${CHANNEL}`, 'https://cdn.example/s.png', null]);
    expect(snap.voice.occupants.map((o) => o.avatarUrl)).toEqual([`${apiBaseUrl}${AVATAR}`, null]);
  });
});
