import { beforeEach, describe, expect, it } from 'vitest';
import { initialVoiceState, useVoiceStore } from './voiceStore';
import { usePictureCache } from '../core/people/pictureCache';

const v = () => useVoiceStore.getState();

beforeEach(() => useVoiceStore.setState({ ...initialVoiceState }));

describe('voiceStore', () => {
  it('starts as documented', () => {
    expect(v()).toMatchObject({
      currentRoomId: null, occupants: {}, isMuted: true, isPtt: false, pttHeld: false, whisperTarget: null,
      whisperAllActive: false, whisperAllRoomIds: [], whisperNotification: null, rtpCapabilities: null,
      pendingProducers: [], transportState: null, localSpeaking: false, hardMuted: false, deafened: false,
    });
  });

  it('setRoom resets the room state but keeps mode, hard mute, push-to-talk and whispers', () => {
    useVoiceStore.setState({
      occupants: { u: { userId: 'u', username: 'u', avatarUrl: null, speaking: true } },
      pendingProducers: [{ producerId: 'p', userId: 'u' }], rtpCapabilities: {}, transportState: 'connected',
      localSpeaking: true, deafened: true, isMuted: false, hardMuted: true, pttHeld: true, whisperTarget: 'r9',
    });
    v().setRoom('r2');
    expect(v()).toMatchObject({
      currentRoomId: 'r2', occupants: {}, pendingProducers: [], rtpCapabilities: null, transportState: null,
      localSpeaking: false, deafened: false, isMuted: false, hardMuted: true, pttHeld: true, whisperTarget: 'r9',
    });
  });

  it('toggles flip one flag each', () => {
    v().toggleMute();
    v().toggleHardMute();
    v().toggleDeafen();
    expect(v()).toMatchObject({ isMuted: false, hardMuted: true, deafened: true });
    v().toggleDeafen();
    expect(v().deafened).toBe(false);
  });

  it('occupants: add replaces, update merges known users only, speaking ignores strangers, pictures cached', () => {
    v().addOccupant({ userId: 'a', username: 'ana', avatarUrl: 'https://x/a.png', speaking: false, status: 'online' });
    v().addOccupant({ userId: 'a', username: 'ana2', avatarUrl: null, speaking: false });
    expect(v().occupants.a.username).toBe('ana2');
    expect(usePictureCache.getState().pictures.ana).toBe('https://x/a.png');
    v().updateOccupant('a', { status: 'dnd' });
    v().updateOccupant('ghost', { status: 'dnd' });
    v().setSpeaking('a', true);
    v().setSpeaking('ghost', true);
    expect(v().occupants).toEqual({ a: { userId: 'a', username: 'ana2', avatarUrl: null, speaking: true, status: 'dnd' } });
    v().removeOccupant('a');
    v().removeOccupant('a');
    expect(v().occupants).toEqual({});
  });
});
