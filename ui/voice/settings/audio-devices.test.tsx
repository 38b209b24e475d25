import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { renderHook } from '../../core/testing/hook';
import { deviceOptions, useAudioDevices } from './audio-devices';

describe('device labels', () => {
  it('counts per kind in list order and keeps names', () => {
    const list = [
      { kind: 'audioinput', deviceId: 'a', label: '' },
      { kind: 'videoinput', deviceId: 'v', label: 'Cam' },
      { kind: 'audiooutput', deviceId: 'o1', label: 'Cascos' },
      { kind: 'audioinput', deviceId: 'b', label: 'USB Mic' },
      { kind: 'audioinput', deviceId: 'c', label: '' },
      { kind: 'audiooutput', deviceId: 'o2', label: '' },
    ] as MediaDeviceInfo[];
    expect(deviceOptions(list)).toEqual({
      inputs: [{ id: 'a', label: 'Micrófono 1' }, { id: 'b', label: 'USB Mic' }, { id: 'c', label: 'Micrófono 3' }],
      outputs: [{ id: 'o1', label: 'Cascos' }, { id: 'o2', label: 'Altavoz 2' }],
    });
  });
});

describe('reading the devices', () => {
  const flush = async () => {
    for (let i = 0; i < 5; i++) await act(async () => {});
  };
  const stop = vi.fn();
  function media(gum: () => Promise<unknown>, enumerate: () => Promise<unknown>) {
    const order: string[] = [];
    Object.defineProperty(navigator, 'mediaDevices', {
      configurable: true,
      value: {
        getUserMedia: vi.fn(async () => (order.push('probe'), gum())),
        enumerateDevices: vi.fn(async () => (order.push('list'), enumerate())),
      },
    });
    return order;
  }
  const LIST = [{ kind: 'audioinput', deviceId: 'm1', label: 'Mic' }];
  afterEach(() => stop.mockReset());

  it.each([
    ['the probe opens: its tracks stop before the list is read', async () => ({ getTracks: () => [{ stop }] }), async () => LIST, 1, ['Mic']],
    ['the probe is refused: the list is read all the same', async () => Promise.reject(new Error('no')), async () => LIST, 0, ['Mic']],
    ['the list fails: no devices', async () => ({ getTracks: () => [{ stop }] }), async () => Promise.reject(new Error('x')), 1, []],
  ])('%s', async (_l, gum, enumerate, stops, inputs) => {
    const order = media(gum, enumerate);
    const hook = renderHook(() => useAudioDevices());
    expect(hook.result).toEqual({ inputs: [], outputs: [] });
    await flush();
    expect(order).toEqual(['probe', 'list']);
    expect(stop).toHaveBeenCalledTimes(stops);
    expect(hook.result.inputs.map((d) => d.label)).toEqual(inputs);
  });

});
