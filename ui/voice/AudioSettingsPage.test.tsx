// The page as drawn; what its hooks do is tested beside them in ./settings.
import { act } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { AudioSettingsPage } from './AudioSettingsPage';
import { useSettingsStore } from '../core/stores/settingsStore';
import { mount, type Mounted } from '../core/testing/mount';

describe('AudioSettingsPage', () => {
  let page: Mounted;
  let gum: ReturnType<typeof vi.fn>;
  const q = (sel: string) => page.q<HTMLInputElement>(sel)!;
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
  });

  it('lists devices, shows a meter failure in red and stores choices', async () => {
    page = mount(<AudioSettingsPage />);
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
    page = mount(<AudioSettingsPage />);
    await flush();
    expect(q('[data-gate-status]').textContent).toBe('Activo · -40 dBFS');
    expect(q('[data-gate-threshold]')).not.toBeNull();
    act(() => q('[data-gate-enabled]').click());
    expect(useSettingsStore.getState().noiseGateEnabled).toBe(false);
    expect(q('[data-gate-status]')).toBeNull();
    expect(q('[data-gate-threshold]')).toBeNull();
  });

  it('the capture path shows the saved choice and stores a new one', async () => {
    page = mount(<AudioSettingsPage />);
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
    page = mount(<AudioSettingsPage />);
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

describe('AudioSettingsPage while listening', () => {
  it('the button and the hint follow self-listen', async () => {
    useSettingsStore.setState({ audioInputId: null, audioOutputId: null });
    const stream = { getTracks: () => [{ stop: () => {} }] };
    Object.defineProperty(navigator, 'mediaDevices', {
      configurable: true,
      value: { getUserMedia: async () => stream, enumerateDevices: async () => [] },
    });
    vi.stubGlobal('AudioContext', undefined); // the meter fails; listening does not need it
    const play = vi.spyOn(HTMLMediaElement.prototype, 'play').mockResolvedValue(undefined);
    vi.spyOn(HTMLMediaElement.prototype, 'pause').mockImplementation(() => {});
    try {
      const page = mount(<AudioSettingsPage />);
      const listen = () => page.q('[data-audio-listen]')!;
      await act(async () => listen().click());
      expect(play).toHaveBeenCalled();
      expect(listen().textContent).toBe('Detener');
      expect(page.q('[data-audio-hint]')!.textContent).toBe('Te estás escuchando tal y como te oyen los demás — usa auriculares para evitar acople');
      await act(async () => listen().click());
      expect(listen().textContent).toBe('Escucharme');
      expect(page.q('[data-audio-hint]')!.textContent).toBe('Habla para comprobar el micrófono, o pulsa "Escucharme" para oírte');
    } finally {
      vi.unstubAllGlobals();
      vi.restoreAllMocks();
    }
  });
});
