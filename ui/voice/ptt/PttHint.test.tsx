import { act } from 'react';
import { expect, it } from 'vitest';
import { useBindingStore } from '../bindings/bindingStore';
import { defaultBindings } from '../bindings/binding';
import { useSettingsNav } from '../../core/settings/sections';
import { usePageStore } from '../../core/stores/pageStore';
import { mountAsync } from '../../core/testing/mount';
import { initialVoiceState, useVoiceStore } from '../voiceStore';
import { PttHint } from './PttHint';

it('in push-to-talk mode shows the bound input, or leads to the shortcuts page when nothing is bound', async () => {
  useVoiceStore.setState({ ...initialVoiceState, currentRoomId: 'r1', isMuted: true });
  useBindingStore.setState({ bindings: { ...defaultBindings(), ptt: [{ type: 'key', code: 'KeyV', modifiers: ['ctrl'] }, { type: 'mouse', button: 3 }] } });
  const { host, unmount } = await mountAsync(<PttHint />);
  expect(host.textContent).toBe('');
  await act(async () => useVoiceStore.setState({ isMuted: false }));
  expect(host.querySelector('kbd')!.textContent).toBe('Ctrl+V / Mouse 4 (atrás)');
  await act(async () => useBindingStore.setState({ bindings: { ...defaultBindings(), ptt: [] } }));
  expect(host.querySelector('[data-ptt-hint="unbound"]')!.textContent).toContain('Sin tecla de PTT');
  await act(async () => host.querySelector<HTMLButtonElement>('[data-ptt-assign]')!.click());
  expect(usePageStore.getState().page).toBe('settings');
  expect(useSettingsNav.getState().key).toBe('hotkeys');
  unmount();
});
