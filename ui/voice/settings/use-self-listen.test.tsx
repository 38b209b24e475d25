import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useSettingsStore } from '../../core/stores/settingsStore';
import { renderHook } from '../../core/testing/hook';
import { captureConstraints, MIC_ERROR_FALLBACK } from '../capture/capture';
import { useSelfListen } from './use-self-listen';

describe('listening to oneself', () => {
  let gum: ReturnType<typeof vi.fn>;
  let track: { stop: ReturnType<typeof vi.fn> };
  let stream: { getTracks: () => unknown[] };
  let play: ReturnType<typeof vi.spyOn>;
  let pause: ReturnType<typeof vi.spyOn>;
  const sinks: string[] = [];

  beforeEach(() => {
    track = { stop: vi.fn() };
    stream = { getTracks: () => [track] };
    gum = vi.fn(async () => stream);
    Object.defineProperty(navigator, 'mediaDevices', { configurable: true, value: { getUserMedia: gum } });
    play = vi.spyOn(HTMLMediaElement.prototype, 'play').mockResolvedValue(undefined);
    pause = vi.spyOn(HTMLMediaElement.prototype, 'pause').mockImplementation(() => {});
    (HTMLMediaElement.prototype as unknown as { setSinkId: (id: string) => Promise<void> }).setSinkId = async (id) => void sinks.push(id);
    sinks.length = 0;
    useSettingsStore.setState({ audioInputId: 'mic2', audioOutputId: 'cascos' });
  });
  afterEach(() => {
    vi.restoreAllMocks();
    delete (HTMLMediaElement.prototype as unknown as { setSinkId?: unknown }).setSinkId;
  });

  it('plays the microphone, captured as in a call, on the chosen output; the toggle stops it', async () => {
    const hook = renderHook(() => useSelfListen());
    expect(hook.result.listening).toBe(false);
    await act(() => hook.result.toggle());
    expect(gum).toHaveBeenCalledWith(captureConstraints('mic2'));
    expect(sinks).toEqual(['cascos']);
    const el = play.mock.contexts[0] as HTMLAudioElement;
    expect(el.srcObject).toBe(stream);
    expect(hook.result).toMatchObject({ listening: true, error: null });
    await act(() => hook.result.toggle());
    expect(gum).toHaveBeenCalledTimes(1);
    expect(pause).toHaveBeenCalled();
    expect(el.srcObject).toBeNull();
    expect(track.stop).toHaveBeenCalled();
    expect(hook.result.listening).toBe(false);
  });

  it('leaving the page stops it', async () => {
    const hook = renderHook(() => useSelfListen());
    await act(() => hook.result.toggle());
    hook.unmount();
    expect(track.stop).toHaveBeenCalled();
    expect(pause).toHaveBeenCalled();
  });

  it.each([
    ['with the browser reason', new Error('Permission denied'), 'Permission denied'],
    ['with the fallback', new Error(''), MIC_ERROR_FALLBACK],
  ])('a refused microphone says so %s and a later success clears it', async (_l, failure, text) => {
    gum.mockRejectedValueOnce(failure);
    const hook = renderHook(() => useSelfListen());
    await act(() => hook.result.toggle());
    expect(hook.result).toMatchObject({ listening: false, error: text });
    expect(play).not.toHaveBeenCalled();
    await act(() => hook.result.toggle());
    expect(hook.result).toMatchObject({ listening: true, error: null });
  });
});
