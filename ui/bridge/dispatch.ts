// Carries out a companion's request with the same store actions as the program's own controls.
import { getSocket } from '../core/realtime/socket';
import { useSettingsStore } from '../core/stores/settingsStore';
import { useUserVolumeStore } from '../core/people/userVolumeStore';
import { isUserId } from '../core/people/userMap';
import { useChannelStore } from '../community/channels/channelStore';
import { useVoiceStore } from '../voice/voiceStore';
import { joinFromList } from '../voice/room-membership';
import { errorText, parseEnvelope, type Envelope } from './protocol';

export interface DispatchDeps {
  send(text: string): void;
  /** "hello": mark companions connected and send them the whole state. */
  hello(): void;
  log?: (...args: unknown[]) => void;
}

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));
const isNumber = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);

/** A request field that must be of one type; anything else makes the request malformed. */
function field<T>(d: Record<string, unknown>, key: string, check: (v: unknown) => v is T): T {
  const v = d[key];
  if (!check(v)) throw new TypeError(`"${key}" missing or of the wrong type`);
  return v;
}
const isString = (v: unknown): v is string => typeof v === 'string';
const isBoolean = (v: unknown): v is boolean => typeof v === 'boolean';

function leaveRoomAcknowledged(): void {
  const socket = getSocket();
  const room = useVoiceStore.getState().currentRoomId;
  if (!socket || !room) return;
  socket.emit('room:leave', { roomId: room }, () => {
    if (useVoiceStore.getState().currentRoomId === room) useVoiceStore.getState().setRoom(null);
  });
}

type Handler = (d: Record<string, unknown>, request: Envelope, deps: DispatchDeps) => void;

const voice = () => useVoiceStore.getState();
const notInRoom = (message: string, request: Envelope, deps: DispatchDeps) => deps.send(errorText('not-in-room', message, request));

const HANDLER_TABLE: Record<string, Handler> = {
  hello: (_d, _r, deps) => deps.hello(),
  'whisper.start': (d, request, deps) => {
    const roomId = field(d, 'roomId', isString);
    if (!voice().currentRoomId) return notInRoom('Cannot start whisper while not in a voice room', request, deps);
    if (voice().whisperTarget && voice().whisperTarget !== roomId) voice().stopWhisper();
    voice().startWhisper(roomId);
  },
  'whisper.stop': (d) => {
    if (voice().whisperTarget === field(d, 'roomId', isString)) voice().stopWhisper();
  },
  'whisper.all.start': (_d, request, deps) => {
    const current = voice().currentRoomId;
    if (!current) return notInRoom('Cannot whisper-all while not in a voice room', request, deps);
    const rooms = useChannelStore.getState().rooms;
    const here = rooms.find((r) => r.id === current);
    if (!here) return;
    voice().startWhisperAll(rooms.filter((r) => r.channel_id === here.channel_id && r.id !== current).map((r) => r.id));
  },
  'whisper.all.stop': () => voice().stopWhisperAll(),
  'mute.set': (d) => {
    if (voice().isMuted !== field(d, 'value', isBoolean)) voice().toggleMute();
  },
  'mute.toggle': () => voice().toggleMute(),
  'deafen.set': (d) => {
    if (voice().hardMuted !== field(d, 'value', isBoolean)) voice().toggleHardMute();
  },
  'deafen.toggle': () => voice().toggleHardMute(),
  'ptt.set': (d) => voice().setPttHeld(field(d, 'held', isBoolean)),
  'room.join': (d) => joinFromList(field(d, 'roomId', isString)),
  'room.leave': () => leaveRoomAcknowledged(),
  'channel.select': (d, request, deps) => {
    const channelId = field(d, 'channelId', isString);
    const channels = useChannelStore.getState();
    if (!channels.channels.some((c) => c.id === channelId))
      return deps.send(errorText('channel-not-found', `Channel ${channelId} is not in your list`, request));
    void channels.selectChannel(channelId);
  },
  'volume.input.set': (d) => useSettingsStore.getState().setInputGain(clamp(field(d, 'value', isNumber), 0, 2)),
  'volume.output.set': (d) => useSettingsStore.getState().setOutputVolume(clamp(field(d, 'value', isNumber), 0, 1)),
  'volume.user.set': (d) =>
    useUserVolumeStore.getState().setVolume(field(d, 'userId', isUserId), clamp(field(d, 'value', isNumber), 0, 1.5)),
  'gate.set': (d) => {
    const settings = useSettingsStore.getState();
    if (isBoolean(d.enabled)) settings.setNoiseGateEnabled(d.enabled);
    if (isNumber(d.threshold)) settings.setNoiseGateThreshold(clamp(d.threshold, -60, 0));
  },
  'soundboard.play': (_d, request, deps) => deps.send(errorText('unsupported', 'soundboard.play is reserved for v1.1', request)),
};
// Looked up by the companion's "t" in a Map, so "toString", "__proto__" and the like find nothing.
const HANDLERS = new Map(Object.entries(HANDLER_TABLE));

/** Handles the text of one message from a companion; malformed envelopes and unknown types are ignored. */
export function dispatchCompanionMessage(text: unknown, deps: DispatchDeps): void {
  const request = parseEnvelope(text);
  if (!request) return;
  const handler = HANDLERS.get(request.t);
  if (!handler) return;
  try {
    handler(request.d, request, deps);
  } catch (e) {
    (deps.log ?? console.error)('[bridge] request failed:', request.t, e);
    deps.send(errorText('malformed', `dispatch failed for ${request.t}`, request));
  }
}
