import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { OutputMixer, outputRoute } from './output-mixer';

// A Web Audio stand-in that keeps the graph's edges, so a test can see where the limiter plays.
class FakeNode {
  readonly edges = new Set<FakeNode>();
  constructor(readonly kind: string) {}
  connect<T extends FakeNode>(n: T): T {
    this.edges.add(n);
    return n;
  }
  disconnect(n?: FakeNode): void {
    if (!n) this.edges.clear();
    else if (!this.edges.delete(n)) throw new Error('not connected');
  }
}
const param = () => ({ value: 0 });

function fakeContextClass(withSinkId: boolean) {
  const made: FakeContext[] = [];
  class FakeContext {
    state = 'running';
    onstatechange: (() => void) | null = null;
    readonly destination = new FakeNode('destination');
    readonly sinkIds: string[] = [];
    readonly audioWorklet = { addModule: () => Promise.resolve() };
    readonly nodes: FakeNode[] = [];
    constructor(readonly options: AudioContextOptions) {
      made.push(this);
      if (withSinkId) Object.assign(this, { setSinkId: async (id: string) => void this.sinkIds.push(id) });
    }
    private node(kind: string, extra: object = {}) {
      const n = Object.assign(new FakeNode(kind), extra);
      this.nodes.push(n);
      return n;
    }
    createGain() {
      return this.node('gain', { gain: param() });
    }
    createDynamicsCompressor() {
      return this.node('limiter', { threshold: param(), knee: param(), ratio: param(), attack: param(), release: param() });
    }
    createMediaStreamDestination() {
      return this.node('stream-destination', { stream: { id: 'mix' } });
    }
    resume() {
      return Promise.resolve();
    }
  }
  return { FakeContext, made };
}

let sinkCalls: string[];
beforeEach(() => {
  sinkCalls = [];
  // jsdom's audio element can neither play nor choose a device.
  vi.spyOn(HTMLMediaElement.prototype, 'play').mockImplementation(function (this: HTMLMediaElement) {
    Object.defineProperty(this, 'paused', { value: false, configurable: true });
    return Promise.resolve();
  });
  vi.spyOn(HTMLMediaElement.prototype, 'pause').mockImplementation(function (this: HTMLMediaElement) {
    Object.defineProperty(this, 'paused', { value: true, configurable: true });
  });
  Object.defineProperty(HTMLMediaElement.prototype, 'setSinkId', {
    value: async (id: string) => void sinkCalls.push(id),
    configurable: true,
  });
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  delete (HTMLMediaElement.prototype as { setSinkId?: unknown }).setSinkId;
  document.body.innerHTML = '';
});

function mixerWith(withSinkId: boolean) {
  const { FakeContext, made } = fakeContextClass(withSinkId);
  vi.stubGlobal('AudioContext', FakeContext);
  const mixer = new OutputMixer();
  const ctx = made[0];
  const limiter = ctx.nodes.find((n) => n.kind === 'limiter')!;
  const feed = () => ctx.nodes.find((n) => n.kind === 'stream-destination');
  const element = () => document.querySelector<HTMLAudioElement>('audio[data-zefra="output-mixer"]');
  return { mixer, ctx, limiter, feed, element };
}

describe('where the mix plays', () => {
  it.each([
    [false, null, 'context'],
    [false, '', 'context'],
    [false, 'usb-headset', 'element'],
    [true, null, 'context'],
    [true, 'usb-headset', 'context'],
  ] as const)('context chooses devices: %s, device %j → %s', (contextChooses, device, route) => {
    expect(outputRoute(contextChooses, device)).toBe(route);
  });

  it('without a device choice on the context, the default device is the context output and a chosen one an element', async () => {
    const { mixer, ctx, limiter, feed, element } = mixerWith(false);
    expect(mixer.outputRoute).toBe('context');
    expect([...limiter.edges]).toEqual([ctx.destination]);
    expect(element()).toBeNull();

    await mixer.setOutputDevice('usb-headset');
    expect(mixer.outputRoute).toBe('element');
    expect([...limiter.edges]).toEqual([feed()]);
    expect(element()?.paused).toBe(false);
    expect(sinkCalls).toEqual(['usb-headset']);

    await mixer.setOutputDevice(null);
    expect(mixer.outputRoute).toBe('context');
    expect([...limiter.edges]).toEqual([ctx.destination]);
    expect(element()?.paused).toBe(true);
    // Waking the mixer does not restart the idle element.
    mixer.ensureRunning();
    expect(element()?.paused).toBe(true);

    // Choosing again reuses the same element and feed.
    await mixer.setOutputDevice('speakers');
    expect(document.querySelectorAll('audio[data-zefra="output-mixer"]')).toHaveLength(1);
    expect(ctx.nodes.filter((n) => n.kind === 'stream-destination')).toHaveLength(1);
    expect([...limiter.edges]).toEqual([feed()]);
    expect(sinkCalls).toEqual(['usb-headset', 'speakers']);
  });

  it('a context that chooses its device always plays itself', async () => {
    const { mixer, ctx, limiter, element } = mixerWith(true);
    await mixer.setOutputDevice('usb-headset');
    await mixer.setOutputDevice(null);
    expect(mixer.outputRoute).toBe('context');
    expect([...limiter.edges]).toEqual([ctx.destination]);
    expect(ctx.sinkIds).toEqual(['usb-headset', '']);
    expect(element()).toBeNull();
  });
});
