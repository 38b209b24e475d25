import { describe, expect, it } from 'vitest';
import { buildOverlayState, type OverlaySources } from './overlay-state';

const occupant = (userId: string, speaking = false) => ({ userId, username: userId.toUpperCase(), avatarUrl: null, speaking });

function sources(voice: Partial<OverlaySources['voice']> = {}): OverlaySources {
  return {
    voice: {
      currentRoomId: 'r1', occupants: {}, localSpeaking: false, whisperNotification: null, whisperAllActive: false, whisperTarget: null,
      ...voice,
    },
    user: { id: 'me', username: 'Yo', avatarUrl: 'https://x/y.png' },
    rooms: [{ id: 'r1', name: 'Puente' }, { id: 'r2', name: 'Hangar' }],
  };
}

describe('overlay state', () => {
  it('lists the own entry first, then the occupants in the store order', () => {
    const s = buildOverlayState(sources({ localSpeaking: true, occupants: { b: occupant('b', true), a: occupant('a') } }));
    expect(s.members).toEqual([
      { userId: 'me', username: 'Yo', avatarUrl: 'https://x/y.png', speaking: true, isLocal: true },
      { userId: 'b', username: 'B', avatarUrl: null, speaking: true },
      { userId: 'a', username: 'A', avatarUrl: null, speaking: false },
    ]);
    expect(s).toMatchObject({ inRoom: true, roomName: 'Puente', whisper: null, outgoingWhisper: null });
  });

  it('out of a room there is no own entry and no room name', () => {
    const s = buildOverlayState(sources({ currentRoomId: null }));
    expect(s).toEqual({ inRoom: false, roomName: null, members: [], whisper: null, outgoingWhisper: null });
  });

  it('names an unknown joined room as null and keeps only the sender of an incoming whisper', () => {
    const s = buildOverlayState(sources({ currentRoomId: 'zz', whisperNotification: { fromUsername: 'Ana', fromUserId: 'u', fromRoomId: 'r2' } as never }));
    expect(s.roomName).toBeNull();
    expect(s.whisper).toEqual({ fromUsername: 'Ana' });
  });

  it.each([
    [{ whisperAllActive: true, whisperTarget: null }, 'todas las salas'],
    [{ whisperAllActive: true, whisperTarget: 'r2' }, 'todas las salas'],
    [{ whisperTarget: 'r2' }, 'Hangar'],
    [{ whisperTarget: 'gone' }, 'otra sala'],
    [{ whisperTarget: null }, null],
  ])('outgoing whisper %j reads %j', (voice, text) => {
    expect(buildOverlayState(sources(voice)).outgoingWhisper).toBe(text);
  });
});
