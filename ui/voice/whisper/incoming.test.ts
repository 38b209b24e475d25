import { beforeEach, expect, it } from 'vitest';
import { useOwnStatusStore } from '../../core/people/ownStatus';
import { useVoiceStore } from '../voiceStore';
import { incomingWhisperHandlers, useIncomingWhisperStore } from './incoming';

let dings = 0;
let clock = 0;
let timers: { at: number; fn: () => void }[] = [];
const advance = (ms: number) => {
  clock += ms;
  for (const t of timers.filter((x) => x.at <= clock)) t.fn();
  timers = timers.filter((x) => x.at > clock);
};
const handlers = incomingWhisperHandlers({ ding: () => dings++, after: (ms, fn) => timers.push({ at: clock + ms, fn }) });
const incoming = (from: string) => handlers['whisper:incoming']({ fromUserId: 'u2', fromUsername: 'bob', fromRoomId: from });

beforeEach(() => {
  dings = 0;
  clock = 0;
  timers = [];
  useOwnStatusStore.setState({ status: 'online' });
  useVoiceStore.setState({ whisperNotification: null });
  useIncomingWhisperStore.setState({ fromRoomIds: [] });
});

it('two whispers 5 s apart: the second card goes 3 s after it appears', () => {
  incoming('r2');
  advance(5000);
  incoming('r3');
  expect(useVoiceStore.getState().whisperNotification).toEqual({ fromUserId: 'u2', fromUsername: 'bob', fromRoomId: 'r3' });
  advance(3000);
  expect(useVoiceStore.getState().whisperNotification).toBeNull();
  expect(dings).toBe(2);
});

it('in "dnd" the card still shows but no ding plays', () => {
  useOwnStatusStore.setState({ status: 'dnd' });
  incoming('r2');
  expect(useVoiceStore.getState().whisperNotification).not.toBeNull();
  expect(dings).toBe(0);
});

it('keeps the rooms whispering into ours until each ends, and ignores a payload without a room', () => {
  incoming('r2');
  incoming('r3');
  incoming('r2');
  handlers['whisper:incoming']({ fromUsername: 'x' });
  expect(useIncomingWhisperStore.getState().fromRoomIds).toEqual(['r2', 'r3']);
  handlers['whisper:ended']({ fromRoomId: 'r2' });
  expect(useIncomingWhisperStore.getState().fromRoomIds).toEqual(['r3']);
});
