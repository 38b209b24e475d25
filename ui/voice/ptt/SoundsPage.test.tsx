import { act } from 'react';
import { expect, it, vi } from 'vitest';
import * as cuePlayer from '../playback/cue-player';
import { useSettingsStore } from '../../core/stores/settingsStore';
import { mountAsync } from '../../core/testing/mount';
import { SoundsPage } from './SoundsPage';

it('four cards: a switch, a slider shown as the rules say, "Activo" when on, and a test play at the slider volume', async () => {
  const play = vi.spyOn(cuePlayer, 'playSound').mockResolvedValue();
  useSettingsStore.setState({ pttSoundEnabled: true, pttSoundVolume: 0.8, pttRoomBeepEnabled: false, pttRoomBeepVolume: 0.25, whisperSoundEnabled: false, pttQslEnabled: false, pttQslVolume: 0.5 });
  const { host, unmount } = await mountAsync(<SoundsPage />);
  const card = (id: string) => host.querySelector(`[data-sound-card="${id}"]`)!;
  const shown = () => ['ptt', 'beep', 'ding', 'qsl'].map((id) => [!!card(id).querySelector('[data-sound-status]'), !!card(id).querySelector('[data-sound-volume]')]);
  expect(shown()).toEqual([[true, true], [false, true], [false, false], [false, true]]);
  expect(card('beep').textContent).toContain('Volumen del bip que oís vos');
  expect(card('beep').textContent).toContain('25%');

  await act(async () => card('ding').querySelector<HTMLInputElement>('input[role="switch"]')!.click());
  expect(useSettingsStore.getState().whisperSoundEnabled).toBe(true);
  expect(shown()[2]).toEqual([true, true]);

  const slider = card('qsl').querySelector<HTMLInputElement>('[data-sound-volume]')!;
  await act(async () => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(slider, '37');
    slider.dispatchEvent(new Event('input', { bubbles: true }));
  });
  expect(useSettingsStore.getState().pttQslVolume).toBe(0.37);
  for (const id of ['ptt', 'beep', 'ding', 'qsl']) await act(async () => card(id).querySelector<HTMLButtonElement>('[data-sound-test]')!.click());
  expect(play.mock.calls).toEqual([
    ['/sounds/ptt.wav', 0.8],
    ['/sounds/piribi.wav', 0.25],
    ['/sounds/ding.mp3', 0.8],
    ['/sounds/qsl.wav', 0.37],
  ]);
  unmount();
  play.mockRestore();
});
