import { beforeEach, describe, expect, it, vi } from 'vitest';
import { create } from 'zustand';

interface FakeVoice {
  currentRoomId: string | null;
  isMuted: boolean;
  pttHeld: boolean;
  hardMuted: boolean;
  deafened: boolean;
  localSpeaking: boolean;
  setLocalSpeaking(v: boolean): void;
}

const store = create<FakeVoice>()((set) => ({
  currentRoomId: null,
  isMuted: true,
  pttHeld: false,
  hardMuted: false,
  deafened: false,
  localSpeaking: false,
  setLocalSpeaking: (v) => set({ localSpeaking: v }),
}));
const emitted: unknown[][] = [];
let socket: { emit: (...a: unknown[]) => void } | null = { emit: (...a) => emitted.push(a) };

vi.mock('./voiceStore', () => ({ useVoiceStore: store, voiceStore: store }));
vi.mock('../core/realtime/socket', () => ({ getSocket: () => socket }));

const { mayTransmit, onGateSpeaking, startSpeakingSync } = await import('./speaking');

beforeEach(() => {
  store.setState({ currentRoomId: null, isMuted: true, pttHeld: false, hardMuted: false, deafened: false, localSpeaking: false });
  emitted.length = 0;
  socket = { emit: (...a) => emitted.push(a) };
});

describe('local speaking', () => {
  it('follows the gate only while the user may transmit', () => {
    const cases: Array<[Partial<FakeVoice>, boolean]> = [
      [{ isMuted: true }, true],
      [{ isMuted: false, pttHeld: false }, false],
      [{ isMuted: false, pttHeld: true }, true],
      [{ isMuted: true, hardMuted: true }, false],
      [{ isMuted: false, pttHeld: true, deafened: true }, false],
    ];
    for (const [flags, expected] of cases) {
      store.setState({ isMuted: true, pttHeld: false, hardMuted: false, deafened: false, ...flags });
      expect(mayTransmit(store.getState())).toBe(expected);
      onGateSpeaking(true);
      expect(store.getState().localSpeaking).toBe(expected);
      onGateSpeaking(false);
      expect(store.getState().localSpeaking).toBe(false);
    }
  });

  it('tells the room on joining and on every change, once each', () => {
    const stop = startSpeakingSync();
    expect(emitted).toEqual([]);
    store.setState({ currentRoomId: 'r1' });
    onGateSpeaking(true);
    onGateSpeaking(true);
    onGateSpeaking(false);
    store.setState({ currentRoomId: 'r2' });
    expect(emitted).toEqual([
      ['user:speaking', { roomId: 'r1', speaking: false }],
      ['user:speaking', { roomId: 'r1', speaking: true }],
      ['user:speaking', { roomId: 'r1', speaking: false }],
      ['user:speaking', { roomId: 'r2', speaking: false }],
    ]);
    stop();
    onGateSpeaking(true);
    expect(emitted).toHaveLength(4);
  });

  it('muting while speaking drops the indicator for everyone at once', () => {
    const stop = startSpeakingSync();
    store.setState({ currentRoomId: 'r1' });
    onGateSpeaking(true);
    store.setState({ hardMuted: true });
    expect(store.getState().localSpeaking).toBe(false);
    expect(emitted[emitted.length - 1]).toEqual(['user:speaking', { roomId: 'r1', speaking: false }]);
    stop();
  });

  it('sends nothing without a socket and catches up on the next change', () => {
    socket = null;
    const stop = startSpeakingSync();
    store.setState({ currentRoomId: 'r1' });
    expect(emitted).toEqual([]);
    socket = { emit: (...a) => emitted.push(a) };
    onGateSpeaking(true);
    expect(emitted).toEqual([['user:speaking', { roomId: 'r1', speaking: true }]]);
    stop();
  });
});
