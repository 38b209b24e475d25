import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AudioSettingsPage, deviceOptions, meterLevel } from './AudioSettingsPage';
import { useSettingsStore } from '../core/stores/settingsStore';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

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

describe('meter level', () => {
  it.each([
    [[0, 0, 0, 0], 0],
    [[10, 10, 10, 10], 25],
    [[1, 2, 2, 2], 4], // mean 1.75 × 2.5 = 4.375 → 4
    [[255, 255], 100],
    [[], 0],
  ])('%j → %i', (bins, want) => expect(meterLevel(bins)).toBe(want));
});

describe('AudioSettingsPage', () => {
  let host: HTMLDivElement;
  let root: Root;
  let gum: ReturnType<typeof vi.fn>;
  const q = (sel: string) => host.querySelector(sel) as HTMLInputElement;
  const flush = async () => {
    for (let i = 0; i < 10; i++) await act(async () => {});
  };
  beforeEach(() => {
    useSettingsStore.setState({ noiseGateEnabled: true, noiseGateThreshold: -40, inputGain: 1, outputVolume: 1, audioInputId: null, captureEngine: 'worklet' });
    gum = vi.fn(async () => {
      throw new Error('Permission denied');
    });
    Object.defineProperty(navigator, 'mediaDevices', {
      configurable: true,
      value: {
        getUserMedia: gum,
        enumerateDevices: async () => [{ kind: 'audioinput', deviceId: 'm1', label: '' }, { kind: 'audiooutput', deviceId: 's1', label: 'Cascos' }],
      },
    });
    host = document.createElement('div');
    document.body.appendChild(host);
    root = createRoot(host);
  });
  afterEach(() => {
    act(() => root.unmount());
    host.remove();
  });

  it('lists devices, shows a meter failure in red and stores choices', async () => {
    act(() => root.render(<AudioSettingsPage />));
    await flush();
    expect([...q('[data-audio-input]').querySelectorAll('option')].map((o) => o.textContent)).toEqual(['Predeterminado del sistema', 'Micrófono 1']);
    expect([...q('[data-audio-output]').querySelectorAll('option')].map((o) => o.textContent)).toEqual(['Predeterminado del sistema', 'Cascos']);
    expect(q('[data-audio-error]').textContent).toBe('Permission denied');
    act(() => {
      const sel = q('[data-audio-input]') as unknown as HTMLSelectElement;
      sel.value = 'm1';
      sel.dispatchEvent(new Event('change', { bubbles: true }));
    });
    expect(useSettingsStore.getState().audioInputId).toBe('m1');
    await flush();
    // the meter restarts on the chosen device only
    expect(gum.mock.calls.at(-1)![0]).toEqual({ audio: { deviceId: { exact: 'm1' } } });
  });

  it('gate card: status, threshold slider only while on', async () => {
    act(() => root.render(<AudioSettingsPage />));
    await flush();
    expect(q('[data-gate-status]').textContent).toBe('Activo · -40 dBFS');
    expect(q('[data-gate-threshold]')).not.toBeNull();
    act(() => q('[data-gate-enabled]').click());
    expect(useSettingsStore.getState().noiseGateEnabled).toBe(false);
    expect(q('[data-gate-status]')).toBeNull();
    expect(q('[data-gate-threshold]')).toBeNull();
  });

  it('the capture path shows the saved choice and stores a new one', async () => {
    act(() => root.render(<AudioSettingsPage />));
    await flush();
    const select = q('[data-capture-engine]') as unknown as HTMLSelectElement;
    expect(select.closest('label')!.textContent).toContain('Ruta de captura');
    expect([...select.options].map((o) => [o.value, o.textContent])).toEqual([
      ['frames', 'Tramas de 10 ms en segundo plano (estándar)'],
      ['worklet', 'Procesador de audio del navegador'],
    ]);
    expect(select.value).toBe('worklet');
    act(() => {
      select.value = 'frames';
      select.dispatchEvent(new Event('change', { bubbles: true }));
    });
    expect(useSettingsStore.getState().captureEngine).toBe('frames');
    act(() => useSettingsStore.getState().setCaptureEngine('worklet'));
    expect(select.value).toBe('worklet');
  });

  it('the hint reads the idle text', async () => {
    act(() => root.render(<AudioSettingsPage />));
    await flush();
    expect(q('[data-audio-hint]').textContent).toBe('Habla para comprobar el micrófono, o pulsa "Escucharme" para oírte');
    expect(q('[data-audio-listen]').textContent).toBe('Escucharme');
    await act(async () => q('[data-audio-listen]').click());
    await flush();
    // self-listen uses the capture constraints and its failure shows like the meter's
    expect(gum.mock.calls.at(-1)![0].audio).toMatchObject({ echoCancellation: true, noiseSuppression: true, autoGainControl: true });
    expect(q('[data-audio-listen]').textContent).toBe('Escucharme');
  });
});
