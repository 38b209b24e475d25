// One shared playback graph for every received voice:
// source → (loudness gain →) gain → mixer → limiter → output device.
import { useSettingsStore } from '../../core/stores/settingsStore';
import { VOICE_LATENCY_HINT } from '../capture/latency-hint';
import { LOUDNESS_WORKLET_URL, LoudnessNormalizer } from './loudness-normalizer';

const SILENT_PLAY_RETRIES = 3;
const SILENT_PLAY_RETRY_MS = 600;

interface Voice {
  source: MediaStreamAudioSourceNode;
  gain: GainNode;
  loudnessGain: GainNode | null;
  element: HTMLAudioElement;
  stream: MediaStream;
}

type SinkAudioContext = AudioContext & { setSinkId?: (id: string) => Promise<void> };
type SinkAudioElement = HTMLAudioElement & { setSinkId?: (id: string) => Promise<void> };

export type OutputRoute = 'context' | 'element';

/** The context's own output unless a device is chosen that only an audio element can reach. */
export function outputRoute(contextChoosesDevice: boolean, deviceId: string | null): OutputRoute {
  return contextChoosesDevice || !deviceId ? 'context' : 'element';
}

function quietly(fn: () => void): void {
  try {
    fn();
  } catch {
    /* each clean-up step ignores its own errors */
  }
}

export class OutputMixer {
  readonly context: SinkAudioContext;
  private readonly mixer: GainNode;
  private readonly limiter: DynamicsCompressorNode;
  private readonly voices = new Map<string, Voice>();
  private readonly normalizer: LoudnessNormalizer;
  readonly workletReady: Promise<boolean>;
  // Chromium 102 (the desktop web view) cannot choose an audio context's device: for a chosen
  // device the mix plays through an audio element, which can. The default device gets the context's
  // own output, which spares the element's buffering.
  private readonly contextChoosesDevice: boolean;
  private outputElement: SinkAudioElement | null = null;
  private elementFeed: MediaStreamAudioDestinationNode | null = null;
  private route: OutputRoute | null = null;
  private deviceId: string | null = null;

  constructor() {
    this.context = new AudioContext({ latencyHint: VOICE_LATENCY_HINT }) as SinkAudioContext;
    this.mixer = this.context.createGain();
    this.mixer.gain.value = 1;
    this.limiter = this.context.createDynamicsCompressor();
    this.limiter.threshold.value = -1;
    this.limiter.knee.value = 0;
    this.limiter.ratio.value = 20;
    this.limiter.attack.value = 0.0001;
    this.limiter.release.value = 0.05;
    this.mixer.connect(this.limiter);
    this.contextChoosesDevice = typeof this.context.setSinkId === 'function';
    this.useRoute(outputRoute(this.contextChoosesDevice, null));
    this.normalizer = new LoudnessNormalizer(this.context);
    this.context.onstatechange = () => this.ensureRunning();
    this.ensureRunning();
    this.workletReady = this.context.audioWorklet.addModule(LOUDNESS_WORKLET_URL).then(
      () => true,
      (err: unknown) => {
        console.warn('[loudness-normalizer] fallo al cargar worklet:', err);
        console.warn('[output-mixer] loudness worklet no disponible:', err);
        return false;
      },
    );
  }

  ensureRunning(): void {
    if (this.context.state === 'suspended') void this.context.resume().catch(() => {});
    if (this.route === 'element' && this.outputElement?.paused) void this.outputElement.play().catch(() => {});
  }

  attach(consumerId: string, track: MediaStreamTrack, startingGain: number): void {
    this.ensureRunning();
    this.detach(consumerId);
    const stream = new MediaStream([track]);
    // Chromium only feeds a remote track into Web Audio while a media element plays it.
    const element = document.createElement('audio');
    element.muted = true;
    element.autoplay = true;
    element.srcObject = stream;
    document.body.appendChild(element);
    const start = (left: number) => {
      element.play().catch(() => {
        if (left > 0 && this.voices.get(consumerId)?.element === element)
          setTimeout(() => start(left - 1), SILENT_PLAY_RETRY_MS);
      });
    };
    start(SILENT_PLAY_RETRIES);

    const source = this.context.createMediaStreamSource(stream);
    const gain = this.context.createGain();
    gain.gain.value = startingGain;
    source.connect(gain).connect(this.mixer);
    const voice: Voice = { source, gain, loudnessGain: null, element, stream };
    this.voices.set(consumerId, voice);

    void this.workletReady.then((ready) => {
      if (!ready || this.voices.get(consumerId) !== voice) return;
      try {
        source.disconnect(gain);
        voice.loudnessGain = this.normalizer.install(consumerId, source, gain);
      } catch (err) {
        console.warn('[output-mixer] swap a loudness path falló:', err);
        quietly(() => source.connect(gain));
      }
    });
    if (this.deviceId) void this.applyDevice();
  }

  detach(consumerId: string): void {
    const v = this.voices.get(consumerId);
    if (!v) return;
    quietly(() => this.normalizer.stop(consumerId));
    quietly(() => v.source.disconnect());
    if (v.loudnessGain) quietly(() => v.loudnessGain!.disconnect());
    quietly(() => v.gain.disconnect());
    quietly(() => {
      v.element.pause();
      v.element.srcObject = null;
      v.element.remove();
    });
    this.voices.delete(consumerId);
  }

  detachAll(): void {
    for (const id of [...this.voices.keys()]) this.detach(id);
  }

  gainNode(consumerId: string): GainNode | null {
    this.ensureRunning();
    return this.voices.get(consumerId)?.gain ?? null;
  }

  loudnessGainDb(consumerId: string): number | null {
    return this.normalizer.gainDb(consumerId);
  }

  get size(): number {
    return this.voices.size;
  }

  /** null or "" selects the system default. */
  async setOutputDevice(deviceId: string | null): Promise<void> {
    this.deviceId = deviceId || null;
    await this.applyDevice();
  }

  private async applyDevice(): Promise<void> {
    const id = this.deviceId ?? '';
    this.useRoute(outputRoute(this.contextChoosesDevice, this.deviceId));
    try {
      if (this.route === 'element') {
        if (typeof this.outputElement?.setSinkId === 'function') await this.outputElement.setSinkId(id);
      } else if (this.contextChoosesDevice) {
        await this.context.setSinkId!(id);
      }
    } catch (err) {
      console.warn('[output-mixer] setSinkId failed:', err);
    }
  }

  /** Connects the limiter to the context's output or to the element that plays on a chosen device. */
  private useRoute(route: OutputRoute): void {
    if (route === this.route) return;
    if (route === 'element') {
      if (!this.elementFeed) this.elementFeed = this.context.createMediaStreamDestination();
      if (!this.outputElement) {
        const element = document.createElement('audio') as SinkAudioElement;
        element.autoplay = true;
        element.srcObject = this.elementFeed.stream;
        element.dataset.zefra = 'output-mixer';
        document.body.appendChild(element);
        this.outputElement = element;
      }
      this.limiter.connect(this.elementFeed);
      if (this.route === 'context') quietly(() => this.limiter.disconnect(this.context.destination));
      void this.outputElement.play().catch(() => {});
    } else {
      this.limiter.connect(this.context.destination);
      if (this.elementFeed && this.route === 'element') quietly(() => this.limiter.disconnect(this.elementFeed!));
      this.outputElement?.pause();
    }
    this.route = route;
  }

  /** Where the mix plays now (for the voice panel's diagnostics and tests). */
  get outputRoute(): OutputRoute | null {
    return this.route;
  }
}

let mixer: OutputMixer | null = null;

/** Created on first use and kept for the life of the interface. */
export function getOutputMixer(): OutputMixer {
  if (!mixer) {
    mixer = new OutputMixer();
    const resume = () => mixer?.ensureRunning();
    for (const type of ['click', 'keydown', 'touchstart'])
      window.addEventListener(type, resume, { capture: true, passive: true });
    let lastDevice = useSettingsStore.getState().audioOutputId;
    if (lastDevice) void mixer.setOutputDevice(lastDevice);
    useSettingsStore.subscribe((s) => {
      if (s.audioOutputId === lastDevice) return;
      lastDevice = s.audioOutputId;
      void mixer?.setOutputDevice(lastDevice);
    });
  }
  mixer.ensureRunning();
  return mixer;
}
