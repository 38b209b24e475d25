import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { Capture, captureConstraints, createCapturePipeline, useCaptureStatus, type PipelineLike } from './capture';
import { initialVoiceState, useVoiceStore } from '../voiceStore';
import { useSettingsStore } from '../../core/stores/settingsStore';

class FakeTrack extends EventTarget {
  readyState = 'live';
  enabled = false;
  stopped = false;
  kind = 'audio';
  constructor(public id: string) {
    super();
  }
  stop() {
    this.stopped = true;
    this.readyState = 'ended';
  }
  end() {
    this.readyState = 'ended';
    this.dispatchEvent(new Event('ended'));
  }
}

class FakePipeline implements PipelineLike {
  calls: [string, unknown][] = [];
  destroyed = false;
  speakingCb: ((s: boolean) => void) | null = null;
  track: MediaStreamTrack;
  constructor(public args: unknown[], id: string) {
    this.track = { id: `gated-${id}` } as unknown as MediaStreamTrack;
  }
  setSpeakingCallback(cb: ((s: boolean) => void) | null) { this.speakingCb = cb; }
  failureCb: ((err: Error) => void) | null = null;
  setFailureCallback(cb: ((err: Error) => void) | null) { this.failureCb = cb; }
  setGain(v: number) { this.calls.push(['gain', v]); }
  setGateEnabled(v: boolean) { this.calls.push(['enabled', v]); }
  setGateThreshold(v: number) { this.calls.push(['threshold', v]); }
  setForceState(s: string) { this.calls.push(['force', s]); }
  ensureRunning() { this.calls.push(['ensure', null]); }
  destroy() { this.destroyed = true; }
}

let tracks: FakeTrack[];
let pipelines: FakePipeline[];
let produced: unknown[];
let gum: ReturnType<typeof vi.fn>;
let pipelineFails: boolean;
let capture: Capture;
const flush = async () => {
  for (let i = 0; i < 20; i++) await Promise.resolve();
};

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  useVoiceStore.setState({ ...initialVoiceState });
  useSettingsStore.setState({ audioInputId: null, inputGain: 0.7, noiseGateEnabled: true, noiseGateThreshold: -35, captureEngine: 'worklet' });
  useCaptureStatus.setState({ micError: null, ungated: false });
  tracks = [];
  pipelines = [];
  produced = [];
  pipelineFails = false;
  gum = vi.fn(async () => {
    const t = new FakeTrack(`raw-${tracks.length + 1}`);
    tracks.push(t);
    return { getAudioTracks: () => [t], getTracks: () => [t] } as unknown as MediaStream;
  });
  capture = new Capture({
    getUserMedia: gum as never,
    createPipeline: async (...args) => {
      if (pipelineFails) throw new Error('no worklet');
      const p = new FakePipeline(args.slice(1), String(pipelines.length + 1));
      pipelines.push(p);
      return p;
    },
    replaceOrProduce: (t) => produced.push(t),
  });
  capture.start();
});

afterEach(() => {
  capture.stop();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const logged = (text: string) =>
  [...vi.mocked(console.warn).mock.calls, ...vi.mocked(console.log).mock.calls].some((c) => c.map(String).join(' ').includes(text));

describe('capture constraints', () => {
  it.each([
    [null, { echoCancellation: true, noiseSuppression: true, autoGainControl: true }],
    ['mic-2', { echoCancellation: true, noiseSuppression: true, autoGainControl: true, deviceId: { exact: 'mic-2' } }],
  ])('device %s', (id, audio) => {
    expect(captureConstraints(id).audio).toEqual(audio);
  });
});

describe('capture period', () => {
  it('nothing is opened without a room; joining builds the pipeline with the settings and produces its track', async () => {
    expect(gum).not.toHaveBeenCalled();
    useVoiceStore.getState().setRoom('r1');
    await flush();
    expect(logged('[VoiceSession] setupMicPipeline — reason: initial setup')).toBe(true);
    expect(pipelines[0].args).toEqual([0.7, true, -35]);
    expect(produced).toEqual([pipelines[0].track]);
    expect(tracks[0].enabled).toBe(true);
    // open microphone by default: the gate decides
    expect(pipelines[0].calls).toContainEqual(['force', 'auto']);
    expect(pipelines[0].speakingCb).toBeTypeOf('function');
  });

  it('a graph that fails after its start is rebuilt with a new microphone; a replaced one is ignored', async () => {
    useVoiceStore.getState().setRoom('r1');
    await flush();
    const first = pipelines[0];
    first.failureCb!(new Error('microphone frames ended'));
    await flush();
    expect(logged('[VoiceSession] setupMicPipeline — reason: pipeline failed')).toBe(true);
    expect(pipelines).toHaveLength(2);
    expect(first.destroyed).toBe(true);
    expect(tracks[0].stopped).toBe(true);
    expect(produced).toEqual([first.track, pipelines[1].track]);
    // The old graph's late report changes nothing.
    first.failureCb!(new Error('late'));
    await flush();
    expect(pipelines).toHaveLength(2);
    // Nor does one after leaving the room.
    useVoiceStore.getState().setRoom(null);
    pipelines[1].failureCb!(new Error('after leaving'));
    await flush();
    expect(pipelines).toHaveLength(2);
  });

  it('force state follows the flags', async () => {
    useVoiceStore.getState().setRoom('r1');
    await flush();
    const p = pipelines[0];
    const last = () => p.calls.filter((c) => c[0] === 'force').slice(-1)[0][1];
    useVoiceStore.getState().toggleMute(); // push-to-talk, not held
    expect(last()).toBe('closed');
    useVoiceStore.getState().setPttHeld(true);
    expect(last()).toBe('open');
    useVoiceStore.getState().toggleHardMute();
    expect(last()).toBe('closed');
    useVoiceStore.getState().toggleHardMute();
    useVoiceStore.getState().toggleDeafen();
    expect(last()).toBe('closed');
  });

  it('live settings go to the pipeline without rebuilding it', async () => {
    useVoiceStore.getState().setRoom('r1');
    await flush();
    const s = useSettingsStore.getState();
    s.setInputGain(0.2);
    s.setNoiseGateEnabled(false);
    s.setNoiseGateThreshold(-50);
    expect(pipelines[0].calls).toEqual(expect.arrayContaining([['gain', 0.2], ['enabled', false], ['threshold', -50]]));
    expect(gum).toHaveBeenCalledTimes(1);
  });

  it('changing the input device rebuilds the capture with exact constraints and the old one is released', async () => {
    useVoiceStore.getState().setRoom('r1');
    await flush();
    useSettingsStore.getState().setAudioInputId('usb-mic');
    await flush();
    expect(gum.mock.calls[1][0].audio.deviceId).toEqual({ exact: 'usb-mic' });
    expect(pipelines[0].destroyed).toBe(true);
    expect(tracks[0].stopped).toBe(true);
    expect(produced).toEqual([pipelines[0].track, pipelines[1].track]);
  });

  it('changing the capture engine rebuilds the capture in a room only', async () => {
    useSettingsStore.getState().setCaptureEngine('frames');
    await flush();
    expect(gum).not.toHaveBeenCalled();
    useVoiceStore.getState().setRoom('r1');
    await flush();
    useSettingsStore.getState().setCaptureEngine('worklet');
    await flush();
    expect(pipelines[0].destroyed).toBe(true);
    expect(tracks[0].stopped).toBe(true);
    expect(produced).toEqual([pipelines[0].track, pipelines[1].track]);
  });

  it('an ended track rebuilds at once; the watchdog catches a missed end every 5 s', async () => {
    useVoiceStore.getState().setRoom('r1');
    await flush();
    tracks[0].end();
    await flush();
    expect(logged('[VoiceSession] raw track ENDED — intentando recrear pipeline')).toBe(true);
    expect(logged('reason: track ended')).toBe(true);
    expect(gum).toHaveBeenCalledTimes(2);
    tracks[1].readyState = 'ended'; // no event
    await vi.advanceTimersByTimeAsync(5000);
    expect(logged('[VoiceSession] watchdog detectó track ended — recreando')).toBe(true);
    expect(logged('reason: watchdog ended')).toBe(true);
    expect(gum).toHaveBeenCalledTimes(3);
    expect(pipelines[2].calls).toContainEqual(['force', 'auto']);
    await vi.advanceTimersByTimeAsync(5000);
    expect(pipelines[2].calls).toContainEqual(['ensure', null]);
    expect(gum).toHaveBeenCalledTimes(3);
  });

  it('mute and unmute of the raw track are only logged', async () => {
    useVoiceStore.getState().setRoom('r1');
    await flush();
    tracks[0].dispatchEvent(new Event('mute'));
    tracks[0].dispatchEvent(new Event('unmute'));
    expect(logged('[VoiceSession] raw track entró en MUTED (probable USB suspend / screen lock)')).toBe(true);
    expect(logged('[VoiceSession] raw track UNMUTED, audio fluyendo de nuevo')).toBe(true);
    expect(gum).toHaveBeenCalledTimes(1);
  });

  it('leaving ends the period: speaking off, pipeline destroyed, track stopped, no more watchdog', async () => {
    useVoiceStore.getState().setRoom('r1');
    await flush();
    useVoiceStore.setState({ localSpeaking: true });
    useVoiceStore.getState().setRoom(null);
    expect(useVoiceStore.getState().localSpeaking).toBe(false);
    expect(pipelines[0].destroyed && tracks[0].stopped).toBe(true);
    await vi.advanceTimersByTimeAsync(20000);
    expect(gum).toHaveBeenCalledTimes(1);
  });

  it('a set-up that completes after leaving releases what it opened', async () => {
    let release!: () => void;
    gum.mockImplementationOnce(async () => {
      await new Promise<void>((r) => (release = r));
      const t = new FakeTrack('late');
      tracks.push(t);
      return { getAudioTracks: () => [t], getTracks: () => [t] } as unknown as MediaStream;
    });
    useVoiceStore.getState().setRoom('r1');
    await flush();
    useVoiceStore.getState().setRoom(null);
    release();
    await flush();
    expect(tracks[0].stopped).toBe(true);
    expect(pipelines).toEqual([]);
    expect(produced).toEqual([]);
  });

  it('a refused microphone keeps the room, produces nothing and keeps the error text', async () => {
    for (const [err, text] of [[new Error('Permission denied'), 'Permission denied'], [{}, 'No se pudo acceder al micrófono']] as const) {
      gum.mockRejectedValueOnce(err);
      useVoiceStore.getState().setRoom('r1');
      await flush();
      expect(useCaptureStatus.getState().micError).toBe(text);
      expect(useVoiceStore.getState().currentRoomId).toBe('r1');
      expect(produced).toEqual([]);
      useVoiceStore.getState().setRoom(null);
    }
    // The next room tries again and clears the message.
    useVoiceStore.getState().setRoom('r2');
    await flush();
    expect(useCaptureStatus.getState().micError).toBeNull();
    expect(produced).toHaveLength(1);
  });

  it('without a pipeline the raw track is produced and switched by the force state', async () => {
    pipelineFails = true;
    useVoiceStore.getState().setRoom('r1');
    await flush();
    expect(logged('[MicPipeline] init failed, using raw track:')).toBe(true);
    expect(produced).toEqual([tracks[0]]);
    expect(useCaptureStatus.getState().ungated).toBe(true);
    expect(tracks[0].enabled).toBe(true);
    useVoiceStore.getState().toggleMute(); // push-to-talk, not held
    expect(tracks[0].enabled).toBe(false);
    useVoiceStore.getState().setPttHeld(true);
    expect(tracks[0].enabled).toBe(true);
    useVoiceStore.getState().toggleHardMute();
    expect(tracks[0].enabled).toBe(false);
  });

  it('a second set-up while one is under way does nothing', async () => {
    useVoiceStore.getState().setRoom('r1');
    void capture.setupMicPipeline('again');
    await flush();
    expect(gum).toHaveBeenCalledTimes(1);
  });
});

describe('a change while the microphone is still opening', () => {
  // Each getUserMedia waits until the test opens it, as behind a permission prompt or a slow device.
  let opening: { track: FakeTrack; open: () => void }[];
  beforeEach(() => {
    opening = [];
    gum.mockImplementation(() => {
      const track = new FakeTrack(`raw-${opening.length + 1}`);
      tracks.push(track);
      return new Promise<MediaStream>((resolve) =>
        opening.push({ track, open: () => resolve({ getAudioTracks: () => [track], getTracks: () => [track] } as unknown as MediaStream) }),
      );
    });
  });

  const changes = [
    ['the room', () => useVoiceStore.getState().setRoom('r2')],
    ['the input device', () => useSettingsStore.getState().setAudioInputId('usb-mic')],
    [
      'a forced move',
      () => {
        useVoiceStore.getState().setRoom(null);
        useVoiceStore.getState().setRoom('r2');
      },
    ],
  ] as const;
  const orders = [
    ['the old one', [0, 1]],
    ['the new one', [1, 0]],
  ] as const;
  const cases = changes.flatMap(([what, change]) => orders.map(([first, order]) => [what, first, change, order] as const));

  it.each(cases)('%s changes, %s opens first: the new period captures', async (_what, _first, change, order) => {
    useVoiceStore.getState().setRoom('r1');
    await flush();
    change();
    await flush();
    expect(gum).toHaveBeenCalledTimes(2);
    for (const i of order) {
      opening[i].open();
      await flush();
    }
    expect(pipelines).toHaveLength(1);
    expect(produced).toEqual([pipelines[0].track]);
    expect(pipelines[0].calls).toContainEqual(['force', 'auto']);
    expect(capture.rawTrack).toBe(opening[1].track);
    expect([opening[0].track.stopped, opening[1].track.stopped]).toEqual([true, false]);
    expect(useCaptureStatus.getState().micError).toBeNull();
  });
});

describe('speaking after a mute', () => {
  it('an unmute while the gate already hears speech lights the local indicator again', async () => {
    useVoiceStore.getState().setRoom('r1');
    await flush();
    const report = pipelines[0].speakingCb!;
    report(true);
    expect(useVoiceStore.getState().localSpeaking).toBe(true);
    useVoiceStore.getState().toggleHardMute();
    expect(useVoiceStore.getState().localSpeaking).toBe(false);
    // no new report: the gate's decision did not change
    useVoiceStore.getState().toggleHardMute();
    expect(useVoiceStore.getState().localSpeaking).toBe(true);
    report(false);
    useVoiceStore.getState().toggleDeafen();
    useVoiceStore.getState().toggleDeafen();
    expect(useVoiceStore.getState().localSpeaking).toBe(false);
  });
});

describe('the capture engine', () => {
  const made = (name: string) => ({ name }) as unknown as PipelineLike;
  const args: [MediaStream, number, boolean, number] = [{} as MediaStream, 0.5, true, -30];

  it.each([
    ['worklet', 'works', 'worklet', false],
    ['frames', 'works', 'frames', false],
    ['frames', 'fails', 'worklet', true],
  ] as const)('%s chosen, frame path %s: %s, fallback logged %s', async (engine, frames, want, fellBack) => {
    const used: string[] = [];
    const engines = {
      frames: vi.fn(async () => {
        used.push('frames');
        if (frames === 'fails') throw new Error('no MediaStreamTrackProcessor');
        return made('frames');
      }),
      worklet: vi.fn(async () => (used.push('worklet'), made('worklet'))),
    };
    const pipeline = await createCapturePipeline(engine, args, engines);
    expect((pipeline as unknown as { name: string }).name).toBe(want);
    expect(engines[want]).toHaveBeenCalledWith(...args);
    expect(used).toEqual(engine === 'worklet' ? ['worklet'] : frames === 'fails' ? ['frames', 'worklet'] : ['frames']);
    expect(logged('falling back to the audio worklet')).toBe(fellBack);
  });

  it('when the worklet fails too, its error is what the capture sees', async () => {
    const engines = {
      frames: async () => Promise.reject(new Error('frames')),
      worklet: async () => Promise.reject(new Error('worklet')),
    };
    await expect(createCapturePipeline('frames', args, engines)).rejects.toThrow('worklet');
  });
});
