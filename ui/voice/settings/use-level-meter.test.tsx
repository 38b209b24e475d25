import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useSettingsStore } from '../../core/stores/settingsStore';
import { renderHook } from '../../core/testing/hook';
import { MIC_ERROR_FALLBACK } from '../capture/capture';
import { METER_FLOOR_DB } from '../gate-preview';
import { meterLevel, useLevelMeter } from './use-level-meter';

describe('meter level', () => {
  it.each([
    [[0, 0, 0, 0], 0],
    [[10, 10, 10, 10], 25],
    [[1, 2, 2, 2], 4], // mean 1.75 × 2.5 = 4.375 → 4
    [[255, 255], 100],
    [[], 0],
  ])('%j → %i', (bins, want) => expect(meterLevel(bins)).toBe(want));
});

describe('the meter microphone', () => {
  /** What the fake analyser reads: a byte per frequency bin and a constant sample amplitude. */
  const input = { bin: 0, amplitude: 0 };
  const contexts: { close: ReturnType<typeof vi.fn> }[] = [];
  const frames = new Map<number, FrameRequestCallback>();
  let nextFrame = 1;
  let gum: ReturnType<typeof vi.fn>;
  let tracks: { stop: ReturnType<typeof vi.fn> }[];

  const flush = async () => {
    for (let i = 0; i < 5; i++) await act(async () => {});
  };
  /** Runs the pending animation frame(s), as the browser would before the next paint. */
  const frame = () =>
    act(() => {
      const due = [...frames.values()];
      frames.clear();
      due.forEach((f) => f(0));
    });

  beforeEach(() => {
    input.bin = 0;
    input.amplitude = 0;
    contexts.length = 0;
    frames.clear();
    tracks = [];
    gum = vi.fn(async () => {
      const track = { stop: vi.fn() };
      tracks.push(track);
      return { getTracks: () => [track] };
    });
    Object.defineProperty(navigator, 'mediaDevices', { configurable: true, value: { getUserMedia: gum } });
    vi.stubGlobal(
      'AudioContext',
      class {
        close = vi.fn(async () => {});
        constructor() {
          contexts.push(this);
        }
        createAnalyser = () => ({
          fftSize: 0,
          frequencyBinCount: 8,
          getByteFrequencyData: (b: Uint8Array) => b.fill(input.bin),
          getFloatTimeDomainData: (s: Float32Array) => s.fill(input.amplitude),
        });
        createMediaStreamSource = () => ({ connect: vi.fn() });
      },
    );
    vi.stubGlobal('requestAnimationFrame', (f: FrameRequestCallback) => (frames.set(nextFrame, f), nextFrame++));
    vi.stubGlobal('cancelAnimationFrame', (id: number) => frames.delete(id));
    useSettingsStore.setState({ noiseGateThreshold: -40 });
  });
  afterEach(() => vi.unstubAllGlobals());

  it('reads the level and the gate light every frame, against the threshold of the moment', async () => {
    const hook = renderHook((id: string | null) => useLevelMeter(id), null as string | null);
    await flush();
    expect(gum).toHaveBeenCalledWith({ audio: true });
    expect(hook.result).toEqual({ level: 0, error: null, gate: { db: METER_FLOOR_DB, open: false } });
    input.bin = 20;
    input.amplitude = 0.1; // -20 dBFS
    frame();
    expect(hook.result.level).toBe(50);
    expect(hook.result.gate.db).toBeCloseTo(-20, 5);
    expect(hook.result.gate.open).toBe(true);
    act(() => useSettingsStore.setState({ noiseGateThreshold: -10 }));
    input.amplitude = 0.01; // -40 dBFS: far below the new threshold, the hold aside
    vi.spyOn(performance, 'now').mockReturnValue(performance.now() + 60_000);
    frame();
    expect(hook.result.gate.open).toBe(false);
  });

  it('a new device closes the old microphone and opens that one; leaving closes everything and stops the frames', async () => {
    const hook = renderHook((id: string | null) => useLevelMeter(id), null as string | null);
    await flush();
    input.bin = 40;
    frame();
    expect(hook.result.level).toBe(100);
    hook.rerender('m1');
    expect(tracks[0].stop).toHaveBeenCalled();
    expect(contexts[0].close).toHaveBeenCalled();
    expect(hook.result.level).toBe(0); // until the new microphone reads
    await flush();
    expect(gum).toHaveBeenLastCalledWith({ audio: { deviceId: { exact: 'm1' } } });
    expect(hook.result.level).toBe(100);
    hook.unmount();
    expect(tracks[1].stop).toHaveBeenCalled();
    expect(contexts[1].close).toHaveBeenCalled();
    expect(frames.size).toBe(0);
  });

  it('a microphone that opens after the meter has gone is closed at once', async () => {
    let open!: (s: unknown) => void;
    const track = { stop: vi.fn() };
    gum.mockImplementationOnce(() => new Promise((r) => (open = r)));
    const hook = renderHook(() => useLevelMeter(null));
    hook.unmount();
    await act(async () => open({ getTracks: () => [track] }));
    expect(track.stop).toHaveBeenCalled();
    expect(contexts).toHaveLength(0);
  });

  it.each([
    ['the browser gives a reason: it shows', new Error('Permission denied'), 'Permission denied'],
    ['no reason: the fallback', new Error(''), MIC_ERROR_FALLBACK],
  ])('%s', async (_l, failure, text) => {
    gum.mockRejectedValueOnce(failure);
    const hook = renderHook((id: string | null) => useLevelMeter(id), null as string | null);
    await flush();
    expect(hook.result.error).toBe(text);
    // another device clears it
    hook.rerender('m2');
    await flush();
    expect(hook.result.error).toBeNull();
  });
});
