import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setSocket } from '../core/realtime/socket';
import { attachRealtimeListeners } from '../core/realtime/listeners';
import { endRoomWithSession, joinFromList, JOIN_DELAY_MS, JOIN_TOO_FAST_TEXT, registerRoomMembershipListeners, startVoiceStateSync } from './room-membership';
import { useAuthStore } from '../core/stores/authStore';
import { playConnectTone, playDisconnectTone } from './playback/cue-player';
import { notify } from '../core/ui/notices';
import { useChannelStore } from '../community/channels/channelStore';
import { useVoiceStore } from './voiceStore';
import { fakeSocket } from '../core/realtime/fakeSocket';

vi.mock('./playback/cue-player', () => ({ playConnectTone: vi.fn(), playDisconnectTone: vi.fn() }));
vi.mock('../core/ui/notices', () => ({ notify: vi.fn() }));


const joinAnswer = {
  rtpCapabilities: { codecs: [] },
  currentOccupants: [{ userId: 'u2', username: 'bob', avatarUrl: 'https://x/b.png', status: 'afk' }],
  existingProducers: [{ producerId: 'p1' }],
};

let s: ReturnType<typeof fakeSocket>;
let unregister: () => void;
beforeEach(() => {
  vi.useFakeTimers();
  s = fakeSocket();
  unregister = registerRoomMembershipListeners();
  attachRealtimeListeners(s.socket);
  setSocket(s.socket);
  useVoiceStore.getState().setCurrentRoom(null);
});
afterEach(() => {
  vi.useRealTimers();
  unregister();
  setSocket(null);
});

const names = () => s.emitted.map((e) => `${e.event}:${(e.payload as { roomId?: string }).roomId ?? ''}`);

describe('dispatcher', () => {
  it('rejoins the current room once after a reconnection, without leaving', () => {
    useVoiceStore.setState({ currentRoomId: 'r1' });
    s.fire('connect');
    expect(useVoiceStore.getState().currentRoomId).toBeNull();
    vi.advanceTimersByTime(299);
    expect(s.emitted).toHaveLength(0);
    vi.advanceTimersByTime(1);
    expect(names()).toEqual(['room:join:r1']);
    s.emitted[0].ack!(joinAnswer);
    const v = useVoiceStore.getState();
    expect(v.currentRoomId).toBe('r1');
    expect(v.occupants.u2).toEqual({ userId: 'u2', username: 'bob', avatarUrl: 'https://x/b.png', speaking: false, status: 'afk', muted: false, deafened: false });
    expect(v.rtpCapabilities).toEqual({ codecs: [] });
    expect(v.pendingProducers).toEqual([{ producerId: 'p1' }]);
  });

  it('does nothing on connect when in no room', () => {
    s.fire('connect');
    vi.advanceTimersByTime(1000);
    expect(s.emitted).toHaveLength(0);
  });

  it.each([
    ['to another room leaves first and joins 300 ms after the leave answer', 'r1', 'r2', ['room:leave:r1', 'room:join:r2']],
    ['to the current room only rejoins', 'r1', 'r1', ['room:join:r1']],
    ['while in no room only joins', null, 'r2', ['room:join:r2']],
  ])('force-move %s', (_l, from, to, expected) => {
    useVoiceStore.setState({ currentRoomId: from });
    s.fire('room:force-move', { toRoomId: to });
    expect(useVoiceStore.getState().currentRoomId).toBeNull();
    if (expected[0].startsWith('room:leave')) {
      vi.advanceTimersByTime(1000);
      expect(names()).toEqual([expected[0]]);
      s.emitted[0].ack!({});
    }
    vi.advanceTimersByTime(300);
    expect(names()).toEqual(expected);
  });

  it('a refused join leaves the user in no room', () => {
    useVoiceStore.setState({ currentRoomId: 'r1' });
    s.fire('room:force-move', { toRoomId: 'r1' });
    vi.advanceTimersByTime(300);
    s.emitted[0].ack!({ error: 'no_access' });
    expect(useVoiceStore.getState().currentRoomId).toBeNull();
  });

  it('force-disconnect leaves the room and clears it', () => {
    useVoiceStore.getState().setCurrentRoom('r1');
    useVoiceStore.getState().addOccupant({ userId: 'u2', username: 'bob', avatarUrl: null, speaking: false });
    s.fire('room:force-disconnect');
    expect(names()).toEqual(['room:leave:r1']);
    expect(useVoiceStore.getState()).toMatchObject({ currentRoomId: null, occupants: {} });
  });

  it('keeps occupants in step with joins, updates, status, speaking and leaves', () => {
    useVoiceStore.getState().setCurrentRoom('r1');
    s.fire('room:user-joined', { userId: 'u3', username: 'carla', avatarUrl: null });
    expect(useVoiceStore.getState().occupants.u3).toMatchObject({ status: 'online', speaking: false });
    s.fire('room:user-updated', { userId: 'u3', username: 'carla2', avatarUrl: 'https://x/c.png' });
    s.fire('user:status-changed', { userId: 'u3', username: 'carla2', status: 'dnd' });
    s.fire('user:speaking', { userId: 'u3', speaking: true });
    expect(useVoiceStore.getState().occupants.u3).toEqual({
      userId: 'u3', username: 'carla2', avatarUrl: 'https://x/c.png', status: 'dnd', speaking: true, muted: false, deafened: false,
    });
    s.fire('user:speaking', { userId: 'ghost', speaking: true });
    expect(useVoiceStore.getState().occupants.ghost).toBeUndefined();
    s.fire('room:user-left', { userId: 'u3' });
    expect(useVoiceStore.getState().occupants).toEqual({});
  });
});

describe('mute and deafen marks of others', () => {
  const marks = (userId: string) => {
    const o = useVoiceStore.getState().occupants[userId];
    return o && { muted: o.muted, deafened: o.deafened };
  };

  it('come with the join answer and with newcomers, and follow user:voice-state', () => {
    joinFromList('r1');
    s.emitted[0].ack!({ ...joinAnswer, currentOccupants: [{ ...joinAnswer.currentOccupants[0], muted: true, deafened: true }] });
    expect(marks('u2')).toEqual({ muted: true, deafened: true });
    s.fire('room:user-joined', { userId: 'u3', username: 'carla', avatarUrl: null, status: 'online', muted: true, deafened: false });
    expect(marks('u3')).toEqual({ muted: true, deafened: false });
    s.fire('user:voice-state', { userId: 'u2', muted: false, deafened: false });
    s.fire('user:voice-state', { userId: 'u3', muted: true, deafened: true });
    expect([marks('u2'), marks('u3')]).toEqual([{ muted: false, deafened: false }, { muted: true, deafened: true }]);
    s.fire('user:voice-state', { userId: 'ghost', muted: true, deafened: true });
    expect(marks('ghost')).toBeUndefined();
  });

  it('do not outlive a stay: one who leaves and comes back is as the service says, and a new room starts clean', () => {
    useVoiceStore.getState().setCurrentRoom('r1');
    s.fire('room:user-joined', { userId: 'u3', username: 'carla', avatarUrl: null, muted: true, deafened: true });
    s.fire('room:user-left', { userId: 'u3' });
    s.fire('room:user-joined', { userId: 'u3', username: 'carla', avatarUrl: null });
    expect(marks('u3')).toEqual({ muted: false, deafened: false });
    s.fire('user:voice-state', { userId: 'u3', muted: true, deafened: false });
    s.fire('connect');
    vi.advanceTimersByTime(JOIN_DELAY_MS);
    s.emitted.at(-1)!.ack!(joinAnswer);
    expect(marks('u3')).toBeUndefined();
    expect(marks('u2')).toEqual({ muted: false, deafened: false });
  });
});

describe('telling the room the own mute and deafen', () => {
  let stop: () => void;
  beforeEach(() => {
    useVoiceStore.setState({ hardMuted: false, deafened: false });
    stop = startVoiceStateSync();
  });
  afterEach(() => stop());
  const sent = () => s.emitted.filter((e) => e.event === 'user:voice-state').map((e) => e.payload);

  it('sends on entering a room and on each change there, once per change', () => {
    useVoiceStore.setState({ hardMuted: true });
    expect(sent()).toEqual([]);
    useVoiceStore.getState().setCurrentRoom('r1');
    useVoiceStore.setState({ localSpeaking: true });
    useVoiceStore.getState().toggleDeafen();
    useVoiceStore.getState().toggleHardMute();
    expect(sent()).toEqual([
      { roomId: 'r1', muted: true, deafened: false },
      { roomId: 'r1', muted: true, deafened: true },
      { roomId: 'r1', muted: false, deafened: true },
    ]);
  });

  it('sends again in the next room and after a reconnection rejoins the same one', () => {
    useVoiceStore.getState().setCurrentRoom('r1');
    useVoiceStore.getState().toggleHardMute();
    useVoiceStore.getState().setCurrentRoom('r2');
    s.fire('connect');
    vi.advanceTimersByTime(JOIN_DELAY_MS);
    s.emitted.at(-1)!.ack!(joinAnswer);
    expect(sent()).toEqual([
      { roomId: 'r1', muted: false, deafened: false },
      { roomId: 'r1', muted: true, deafened: false },
      { roomId: 'r2', muted: true, deafened: false },
      { roomId: 'r2', muted: true, deafened: false },
    ]);
  });
});

describe('joining from the room list', () => {
  it('leaves the current room, joins in the acknowledgement and keeps the old room on refusal', () => {
    useVoiceStore.setState({ currentRoomId: 'r1' });
    joinFromList('r1');
    expect(s.emitted).toHaveLength(0);
    joinFromList('r2');
    expect(names()).toEqual(['room:leave:r1']);
    s.emitted[0].ack!({});
    expect(names()).toEqual(['room:leave:r1', 'room:join:r2']);
    s.emitted[1].ack!({ error: 'full' });
    expect(useVoiceStore.getState().currentRoomId).toBe('r1');
    joinFromList('r3');
    s.emitted[2].ack!({});
    s.emitted[3].ack!(joinAnswer);
    expect(useVoiceStore.getState().currentRoomId).toBe('r3');
  });

  it('does nothing without a connection', () => {
    setSocket(null);
    joinFromList('r2');
    expect(s.emitted).toHaveLength(0);
  });

  it.each([
    ['rate_limited', [JOIN_TOO_FAST_TEXT]],
    ['forbidden', []],
  ])('a refusal %s keeps the room and tells %j', (error, told) => {
    vi.mocked(notify).mockClear();
    useVoiceStore.setState({ currentRoomId: null });
    joinFromList('r2');
    s.emitted[0].ack!({ error });
    expect(useVoiceStore.getState().currentRoomId).toBeNull();
    expect(vi.mocked(notify).mock.calls.map(([t]) => t)).toEqual(told);
  });
});

describe('join and leave tones of others', () => {
  it('play once per user within the spacing, and for each user', () => {
    vi.mocked(playConnectTone).mockClear();
    vi.mocked(playDisconnectTone).mockClear();
    for (let i = 0; i < 50; i++) {
      s.fire('sfx:connect', { userId: 'flooder' });
      s.fire('sfx:disconnect', { userId: 'flooder' });
    }
    s.fire('sfx:connect', { userId: 'friend' });
    expect(vi.mocked(playConnectTone)).toHaveBeenCalledTimes(2);
    expect(vi.mocked(playDisconnectTone)).toHaveBeenCalledTimes(1);
  });
});

describe('the end of a session', () => {
  let stop: () => void;
  const signOut = () => useAuthStore.setState({ token: null, user: null });
  beforeEach(() => {
    useAuthStore.setState({ token: 't1', user: null });
    stop = endRoomWithSession();
    vi.mocked(playDisconnectTone).mockClear();
  });
  afterEach(() => stop());

  it('leaves the room with the leave tone, and the next session rejoins nothing on connect', () => {
    joinFromList('r1');
    s.emitted[0].ack!(joinAnswer);
    signOut();
    expect(names()).toEqual(['room:join:r1', 'room:leave:r1']);
    expect(useVoiceStore.getState().currentRoomId).toBeNull();
    expect(playDisconnectTone).toHaveBeenCalledTimes(1);
    useAuthStore.setState({ token: 't2' });
    s.fire('connect');
    vi.advanceTimersByTime(1000);
    expect(names()).toEqual(['room:join:r1', 'room:leave:r1']);
  });

  it.each([
    ['a join from the list', () => joinFromList('r2')],
    ['a forced move', () => s.fire('room:force-move', { toRoomId: 'r2' })],
  ])('drops the answer to %s sent before the sign-out', (_label, start) => {
    start();
    vi.advanceTimersByTime(JOIN_DELAY_MS);
    signOut();
    useAuthStore.setState({ token: 't2' });
    s.emitted.at(-1)!.ack!(joinAnswer);
    expect(useVoiceStore.getState().currentRoomId).toBeNull();
  });

  it('never sends a delayed join of the previous session', () => {
    useVoiceStore.setState({ currentRoomId: 'r1' });
    s.fire('room:force-move', { toRoomId: 'r1' });
    signOut();
    vi.advanceTimersByTime(1000);
    expect(names()).toEqual([]);
  });

  it('does nothing when the token only changes', () => {
    joinFromList('r1');
    s.emitted[0].ack!(joinAnswer);
    useAuthStore.setState({ token: 't2' });
    expect(useVoiceStore.getState().currentRoomId).toBe('r1');
    expect(playDisconnectTone).not.toHaveBeenCalled();
  });
});

describe('telling the user what a moderator did', () => {
  beforeEach(() => {
    vi.mocked(notify).mockClear();
    useChannelStore.setState({ rooms: [{ id: 'r2', channel_id: 'c', name: 'Carrack' } as never] });
  });

  it.each([
    ['a move by a named moderator', 'room:force-move', { toRoomId: 'r2', by: 'alice' }, 'alice te movió a la sala Carrack'],
    ['a move from a service that names nobody', 'room:force-move', { toRoomId: 'r2' }, 'Te movieron a la sala Carrack'],
    ['a disconnect by a named moderator', 'room:force-disconnect', { by: 'alice' }, 'alice te desconectó de la sala'],
    ['a disconnect that names nobody', 'room:force-disconnect', undefined, 'Te desconectaron de la sala'],
  ])('%s', (_label, event, payload, text) => {
    useVoiceStore.setState({ currentRoomId: 'r1' });
    s.fire(event, payload);
    expect(notify).toHaveBeenCalledExactlyOnceWith(text);
  });
});
