import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { VoiceSession } from './voice-session';
import { initialVoiceState, useVoiceStore } from './voiceStore';
import { useSettingsStore } from '../core/stores/settingsStore';
import { useUserVolumeStore } from '../core/people/userVolumeStore';

let session: VoiceSession;
beforeEach(() => {
  useVoiceStore.setState({ ...initialVoiceState });
  useSettingsStore.setState({ outputVolume: 1 });
  useUserVolumeStore.setState({ volumes: {} });
  session = new VoiceSession(
    { getSocket: () => null, createDevice: () => ({}) as never, mixer: () => ({}) as never, voiceGain: () => 1 },
    { getUserMedia: vi.fn(async () => Promise.reject(new Error('none'))), createPipeline: vi.fn(), replaceOrProduce: vi.fn() },
  );
  session.start();
});
afterEach(() => session.stop());

describe('voice session', () => {
  it('deafen and output volume changes set every voice again', () => {
    const refresh = vi.spyOn(session.engine, 'refreshGains');
    useVoiceStore.getState().toggleDeafen();
    useSettingsStore.getState().setOutputVolume(0.4);
    useSettingsStore.getState().setInputGain(0.3); // unrelated
    expect(refresh).toHaveBeenCalledTimes(2);
  });

  it('a change of the volume map sets every stored user', () => {
    const set = vi.spyOn(session.engine, 'setUserVolume');
    useUserVolumeStore.setState({ volumes: { a: 0.5, b: 2 } });
    expect(set.mock.calls).toEqual([['a', 0.5], ['b', 2]]);
  });

  it('stopping ends everything it started', () => {
    const refresh = vi.spyOn(session.engine, 'refreshGains');
    session.stop();
    useVoiceStore.getState().toggleDeafen();
    expect(refresh).not.toHaveBeenCalled();
  });
});
