import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { dispatchCompanionMessage } from './dispatch';
import { initialVoiceState, useVoiceStore } from '../voice/voiceStore';
import { useChannelStore } from '../community/channels/channelStore';
import { settingsDefaults, useSettingsStore } from '../core/stores/settingsStore';
import { useUserVolumeStore } from '../core/people/userVolumeStore';
import { setSocket } from '../core/realtime/socket';
import { fakeSocket } from '../core/realtime/fakeSocket';

const room = (id: string, channel_id = 'c1') => ({ id, channel_id, name: id.toUpperCase(), parent_id: null, is_command: false });
let sent: Record<string, unknown>[];
let hello: ReturnType<typeof vi.fn>;
let socket: ReturnType<typeof fakeSocket>;

function request(t: string, d: unknown = {}, extra: Record<string, unknown> = {}, v: unknown = 1) {
  dispatchCompanionMessage(JSON.stringify({ v, t, d, ...extra }), {
    send: (text) => sent.push(JSON.parse(text)),
    hello,
    log: () => {},
  });
}
const errors = () => sent.filter((m) => m.t === 'error').map((m) => m.d);
const voice = () => useVoiceStore.getState();

beforeEach(() => {
  sent = [];
  hello = vi.fn();
  socket = fakeSocket();
  setSocket(socket.socket);
  useVoiceStore.setState({ ...initialVoiceState });
  useChannelStore.setState({ channels: [{ id: 'c1', name: 'Flota' }] as never, selectedChannelId: 'c1', rooms: [room('r1'), room('r2'), room('r3'), room('x', 'c2')] as never });
  useSettingsStore.setState({ ...settingsDefaults });
  useUserVolumeStore.setState({ volumes: {} });
});
afterEach(() => setSocket(null));

describe('companion requests', () => {
  it('"mute.toggle" flips the mode only in a version 1 envelope', () => {
    request('mute.toggle', {}, {}, 2);
    expect(voice().isMuted).toBe(true);
    request('mute.toggle');
    expect(voice().isMuted).toBe(false);
  });

  it.each([
    ['mute.set', { value: true }, { isMuted: false }, { isMuted: true }],
    ['mute.set', { value: false }, { isMuted: false }, { isMuted: false }],
    ['deafen.set', { value: true }, { hardMuted: false }, { hardMuted: true }],
    ['deafen.set', { value: true }, { hardMuted: true }, { hardMuted: true }],
    ['deafen.toggle', {}, { hardMuted: true }, { hardMuted: false }],
    ['ptt.set', { held: true }, { pttHeld: false }, { pttHeld: true }],
  ])('%s %j from %j leaves %j', (t, d, from, to) => {
    useVoiceStore.setState(from);
    request(t, d);
    expect(voice()).toMatchObject(to);
    expect(sent).toEqual([]);
  });

  it.each([
    ['volume.user.set', { userId: 'u1', value: 3 }, () => useUserVolumeStore.getState().volumes.u1, 1.5],
    ['volume.user.set', { userId: 'u1', value: -1 }, () => useUserVolumeStore.getState().volumes.u1, 0],
    ['volume.input.set', { value: 0.5 }, () => useSettingsStore.getState().inputGain, 0.5],
    ['volume.output.set', { value: 7 }, () => useSettingsStore.getState().outputVolume, 1],
    ['gate.set', { threshold: -80 }, () => useSettingsStore.getState().noiseGateThreshold, -60],
    ['gate.set', { enabled: false, threshold: 'loud' }, () => [useSettingsStore.getState().noiseGateEnabled, useSettingsStore.getState().noiseGateThreshold], [false, -40]],
  ])('%s %j stores %j', (t, d, read, value) => {
    request(t, d);
    expect(read()).toEqual(value);
  });

  it('"channel.select" of a channel not in the list answers "channel-not-found", with "refId" only when an "id" came', () => {
    request('channel.select', { channelId: 'foreign' }, { id: 'req-7' });
    request('channel.select', { channelId: 'foreign' });
    expect(errors()).toEqual([
      { code: 'channel-not-found', message: 'Channel foreign is not in your list', refId: 'req-7' },
      { code: 'channel-not-found', message: 'Channel foreign is not in your list' },
    ]);
  });

  it('whispers need a room; in one, a new target replaces the old and "all" goes to the other rooms of the channel', () => {
    request('whisper.start', { roomId: 'r2' }, { id: 1 });
    request('whisper.all.start', {}, { id: 2 });
    expect(errors()).toEqual([
      { code: 'not-in-room', message: 'Cannot start whisper while not in a voice room', refId: 1 },
      { code: 'not-in-room', message: 'Cannot whisper-all while not in a voice room', refId: 2 },
    ]);
    useVoiceStore.setState({ currentRoomId: 'r1' });
    request('whisper.start', { roomId: 'r2' });
    request('whisper.start', { roomId: 'r3' });
    expect(voice().whisperTarget).toBe('r3');
    expect(socket.emitted.map((e) => [e.event, e.payload])).toEqual([
      ['whisper:request', { fromRoomId: 'r1', toRoomId: 'r2' }],
      ['whisper:stop', { fromRoomId: 'r1', toRoomId: 'r2' }],
      ['whisper:request', { fromRoomId: 'r1', toRoomId: 'r3' }],
    ]);
    request('whisper.stop', { roomId: 'r2' });
    expect(voice().whisperTarget).toBe('r3');
    request('whisper.stop', { roomId: 'r3' });
    expect(voice().whisperTarget).toBeNull();
    request('whisper.all.start');
    expect(voice()).toMatchObject({ whisperAllActive: true, whisperAllRoomIds: ['r2', 'r3'] });
    request('whisper.all.stop');
    expect(voice().whisperAllActive).toBe(false);
  });

  it('"room.join" leaves the current room first and joins in its acknowledgement; "room.leave" clears the room once acknowledged', () => {
    useVoiceStore.setState({ currentRoomId: 'r1' });
    request('room.join', { roomId: 'r1' });
    expect(socket.emitted).toEqual([]);
    request('room.join', { roomId: 'r2' });
    expect(socket.emitted.map((e) => e.event)).toEqual(['room:leave']);
    socket.emitted[0].ack!();
    expect(socket.emitted[1]).toMatchObject({ event: 'room:join', payload: { roomId: 'r2' } });
    socket.emitted[1].ack!({ currentOccupants: [{ userId: 'u9', username: 'nueve' }] });
    expect(voice().currentRoomId).toBe('r2');
    expect(voice().occupants.u9).toMatchObject({ avatarUrl: null, speaking: false });

    request('room.leave');
    expect(voice().currentRoomId).toBe('r2');
    socket.emitted[2].ack!();
    expect(voice().currentRoomId).toBeNull();
  });

  it('answers "unsupported" for the soundboard, "malformed" for a request it cannot carry out, and nothing for unknown types', () => {
    request('soundboard.play', {}, { id: 's' });
    request('volume.user.set', { userId: 'u1', value: 'mucho' }, { id: 'm' });
    request('mute.set', { value: 'yes' });
    request('teleport', { to: 'mars' }, { id: 't' });
    dispatchCompanionMessage('{"v":1,"t":"mute.toggle","d":null}', { send: (t) => sent.push(JSON.parse(t)), hello });
    expect(errors()).toEqual([
      { code: 'unsupported', message: 'soundboard.play is reserved for v1.1', refId: 's' },
      { code: 'malformed', message: 'dispatch failed for volume.user.set', refId: 'm' },
      { code: 'malformed', message: 'dispatch failed for mute.set' },
    ]);
    expect(voice().isMuted).toBe(true);
    expect(useUserVolumeStore.getState().volumes).toEqual({});
  });

  it('a flood of "volume.user.set" with 60,000-character ids stores nothing and is answered "malformed"', () => {
    const savedSize = () => Object.keys(localStorage).reduce((n, k) => n + k.length + (localStorage.getItem(k) ?? '').length, 0);
    const before = savedSize();
    for (let i = 0; i < 90; i++) request('volume.user.set', { userId: `${i}`.padStart(60_000, 'u'), value: 1 }, { id: i });
    expect(savedSize() - before).toBeLessThan(100);
    expect(useUserVolumeStore.getState().volumes).toEqual({});
    expect(errors()).toHaveLength(90);
    expect(errors()[89]).toEqual({ code: 'malformed', message: 'dispatch failed for volume.user.set', refId: 89 });

    request('volume.user.set', { userId: '3f2b8c1e-9a4d-4e6f-8b2a-1c5d7e9f0a3b', value: 0.5 });
    expect(useUserVolumeStore.getState().volumes).toEqual({ '3f2b8c1e-9a4d-4e6f-8b2a-1c5d7e9f0a3b': 0.5 });
  });

  it.each([
    ['hasOwnProperty', false],
    ['valueOf', false],
    ['__proto__', false],
    ['constructor', false],
    ['toString', false],
    ['isPrototypeOf', false],
    ['__defineGetter__', false],
    ['teleport', false],
    ['soundboard.play', true],
    ['channel.select', true],
  ])('a request of type "%s" is answered: %s', (t, answered) => {
    const log = vi.fn();
    dispatchCompanionMessage(JSON.stringify({ v: 1, t, d: { channelId: 'foreign' }, id: 'q' }), {
      send: (text) => sent.push(JSON.parse(text)),
      hello,
      log,
    });
    expect(sent.length).toBe(answered ? 1 : 0);
    if (answered) expect(sent[0]).toMatchObject({ t: 'error', d: { refId: 'q' } });
    expect(log).not.toHaveBeenCalled();
    expect(hello).not.toHaveBeenCalled();
  });

  it('"hello" asks for the whole state', () => {
    request('hello', { name: 'keypad' });
    expect(hello).toHaveBeenCalledOnce();
  });
});
