import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ZefraHost } from '../core/host';
import { initBridge } from './init-bridge';
import { initialVoiceState, useVoiceStore } from '../voice/voiceStore';
import { useChannelStore } from '../community/channels/channelStore';
import { useAuthStore } from '../core/stores/authStore';
import { settingsDefaults, useSettingsStore } from '../core/stores/settingsStore';
import { useUserVolumeStore } from '../core/people/userVolumeStore';

function bridgeHost(connectedCount = 0) {
  const handlers = new Map<string, (e: { event: string; payload: unknown }) => void>();
  const sent: { t: string; d: Record<string, unknown> }[] = [];
  const host = {
    listen: vi.fn(async (event: string, h: (e: { event: string; payload: unknown }) => void) => {
      handlers.set(event, h);
      return () => handlers.delete(event);
    }),
    invoke: vi.fn(async (name: string, args?: { msg: string }) => {
      if (name === 'bridge_send') sent.push(JSON.parse(args!.msg));
      if (name === 'bridge_connected_count') return connectedCount;
      return null;
    }),
  } as unknown as ZefraHost;
  const fire = (event: string, payload: unknown = null) => handlers.get(event)?.({ event, payload });
  return { host, sent, fire, handlers, types: () => sent.map((m) => m.t) };
}

let cleanup: () => void = () => {};
beforeEach(() => {
  vi.useFakeTimers();
  useVoiceStore.setState({ ...initialVoiceState });
  useAuthStore.setState({ user: { id: 'me', username: 'Yo', avatarUrl: null } } as never);
  useChannelStore.setState({ channels: [], selectedChannelId: null, rooms: [], channelsStatus: {} });
  useSettingsStore.setState({ ...settingsDefaults });
  useUserVolumeStore.setState({ volumes: {} });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

async function start(connectedCount = 0) {
  const r = bridgeHost(connectedCount);
  cleanup = initBridge(r.host);
  await vi.waitFor(() => expect(r.handlers.size).toBe(3));
  await Promise.resolve();
  return r;
}

describe('bridge, interface side', () => {
  it('a connecting companion gets "state.full" then "welcome"; voice changes follow as patches after 16 ms', async () => {
    const r = await start();
    r.fire('bridge:plugin-connected');
    expect(r.types()).toEqual(['state.full', 'welcome']);
    expect(r.sent[0].d).toMatchObject({
      user: { id: 'me', username: 'Yo', avatarUrl: null },
      voice: { inRoom: false, isMuted: true, isDeafened: false, occupants: [] },
      audio: { inputGain: 1, outputVolume: 1, noiseSuppressorEnabled: true, noiseGateEnabled: true, noiseGateThreshold: -40 },
    });
    expect(r.sent[1].d).toEqual({ bridgeVersion: 1, clientVersion: '0.0.0' });

    useVoiceStore.getState().toggleMute();
    useUserVolumeStore.getState().setVolume('u1', 0.5);
    vi.advanceTimersByTime(15);
    expect(r.sent).toHaveLength(2);
    vi.advanceTimersByTime(1);
    expect(r.sent[2]).toMatchObject({ t: 'state.patch', d: { voice: { isMuted: false } } });
    expect(Object.keys(r.sent[2].d)).toEqual(['voice']);
  });

  it('after a disconnect nothing is sent until a companion says "hello"', async () => {
    const r = await start();
    r.fire('bridge:plugin-connected');
    r.fire('bridge:plugin-disconnected');
    useVoiceStore.getState().toggleMute();
    vi.advanceTimersByTime(500);
    expect(r.types()).toEqual(['state.full', 'welcome']);
    r.fire('bridge:incoming', JSON.stringify({ v: 1, t: 'hello', d: {} }));
    expect(r.types()).toEqual(['state.full', 'welcome', 'state.full']);
    useSettingsStore.getState().setNoiseGateThreshold(-30);
    vi.advanceTimersByTime(100);
    // The voice change made while nobody listened is still marked and goes along.
    expect(r.sent[3]).toEqual({ v: 1, t: 'state.patch', d: { voice: expect.objectContaining({ isMuted: false }), audio: expect.objectContaining({ noiseGateThreshold: -30 }) } });
  });

  it('list changes wait 200 ms and send only the keys that changed', async () => {
    const r = await start();
    r.fire('bridge:plugin-connected');
    useChannelStore.setState({
      rooms: [{ id: 'r1', name: 'Puente', channel_id: 'c1', parent_id: null, is_command: true }] as never,
      channelsStatus: { r1: { channelId: 'c1', members: [{ username: 'ana', avatarUrl: null }] } },
    });
    vi.advanceTimersByTime(199);
    expect(r.sent).toHaveLength(2);
    vi.advanceTimersByTime(1);
    expect(r.sent[2].d).toEqual({ rooms: [{ id: 'r1', name: 'Puente', channel_id: 'c1', parent_id: null, is_command: true, members: ['ana'] }] });
  });

  it('announces a new incoming whisper once, and the same whisperer again after it ended', async () => {
    const r = await start();
    r.fire('bridge:plugin-connected');
    const n = { fromUserId: 'u2', fromUsername: 'Ana', fromRoomId: 'r9' };
    useVoiceStore.getState().setWhisperNotification(n);
    useVoiceStore.getState().setWhisperNotification({ ...n });
    useVoiceStore.getState().setWhisperNotification(null);
    useVoiceStore.getState().setWhisperNotification({ ...n });
    expect(r.sent.filter((m) => m.t === 'whisper.incoming').map((m) => m.d)).toEqual([n, n]);
  });

  it('catches up with companions connected before it started; a second start answers the first cleanup; a new start catches up again', async () => {
    const r = await start(2);
    await vi.waitFor(() => expect(r.types()).toEqual(['state.full', 'welcome']));
    expect(initBridge(r.host)).toBe(cleanup);
    cleanup();
    expect(r.handlers.size).toBe(0);
    const again = await start(1);
    await vi.waitFor(() => expect(again.types()).toEqual(['state.full', 'welcome']));
  });
});
