// The settings page's own sounds follow the mixer's routing rule.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { routeToDevice } from './route-to-device';

function fakeContext(choosesDevice: boolean) {
  const destination = { name: 'destination' };
  const streamDest = { name: 'stream', stream: { id: 'mix' } };
  const ctx = {
    destination,
    createMediaStreamDestination: vi.fn(() => streamDest),
    ...(choosesDevice ? { setSinkId: vi.fn(async () => {}) } : {}),
  };
  const source = { connect: vi.fn() };
  return { ctx, source, destination, streamDest };
}

describe('routing a settings sound to the chosen device', () => {
  const elementSinks: (string | null)[] = [];
  afterEach(() => {
    vi.restoreAllMocks();
    elementSinks.length = 0;
  });

  it.each([
    { name: 'a context that chooses, a device chosen', chooses: true, device: 'hdmi', via: 'context', contextSink: 'hdmi', elementSink: null },
    { name: 'a context that chooses, the default device', chooses: true, device: null, via: 'context', contextSink: null, elementSink: null },
    { name: 'Chromium 102, a device chosen: through an element', chooses: false, device: 'hdmi', via: 'element', contextSink: null, elementSink: 'hdmi' },
    { name: 'Chromium 102, the default device: the context plays it', chooses: false, device: null, via: 'context', contextSink: null, elementSink: null },
  ])('$name', async ({ chooses, device, via, contextSink, elementSink }) => {
    vi.spyOn(HTMLMediaElement.prototype, 'play').mockResolvedValue(undefined);
    (HTMLMediaElement.prototype as unknown as { setSinkId: (id: string) => Promise<void> }).setSinkId = async function (id: string) {
      elementSinks.push(id);
    };
    const { ctx, source, destination, streamDest } = fakeContext(chooses);
    const el = await routeToDevice(ctx as unknown as AudioContext, source as unknown as AudioNode, device);
    expect(source.connect).toHaveBeenCalledWith(via === 'context' ? destination : streamDest);
    expect(el !== null).toBe(via === 'element');
    if (el) expect(el.srcObject).toBe(streamDest.stream);
    const setSinkId = (ctx as { setSinkId?: ReturnType<typeof vi.fn> }).setSinkId;
    expect(setSinkId?.mock.calls.map((c) => c[0]) ?? []).toEqual(contextSink ? [contextSink] : []);
    expect(elementSinks).toEqual(elementSink ? [elementSink] : []);
  });
});
