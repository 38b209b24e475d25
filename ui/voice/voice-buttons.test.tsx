import { act } from 'react';
import { beforeEach, expect, it } from 'vitest';
import { DeafenButton, LeaveButton, MicButton } from './voice-buttons';
import { initialVoiceState, useVoiceStore } from './voiceStore';
import { mount, type Mounted } from '../core/testing/mount';

let view: Mounted;
let host: HTMLDivElement;
beforeEach(() => {
  view = mount();
  host = view.host;
});

const shown = (b: HTMLButtonElement) => ({
  icon: b.querySelector('svg')!.dataset.icon,
  red: b.classList.contains('off'),
  pressed: b.getAttribute('aria-pressed'),
  title: b.title,
});

it.each([
  ['open', false, false, { icon: 'mic', red: false, pressed: 'false', title: 'Silenciar micrófono' }, { icon: 'headphones', red: false, pressed: 'false', title: 'Ensordecerse (no escuchar nada)' }],
  ['muted', true, false, { icon: 'mic-off', red: true, pressed: 'true', title: 'Reactivar micrófono' }, { icon: 'headphones', red: false, pressed: 'false', title: 'Ensordecerse (no escuchar nada)' }],
  // Deafened closes the microphone as well: drawn off, though the mute itself is not pressed.
  ['deafened', false, true, { icon: 'mic-off', red: true, pressed: 'false', title: 'Silenciar micrófono' }, { icon: 'headphones-off', red: true, pressed: 'true', title: 'Desactivar ensordecimiento' }],
  ['both', true, true, { icon: 'mic-off', red: true, pressed: 'true', title: 'Reactivar micrófono' }, { icon: 'headphones-off', red: true, pressed: 'true', title: 'Desactivar ensordecimiento' }],
])('%s: microphone and deafen buttons show it', (_l, hardMuted, deafened, mic, deafen) => {
  useVoiceStore.setState({ ...initialVoiceState, hardMuted, deafened });
  view.render(<><MicButton data-m /><DeafenButton data-d /></>);
  expect(shown(host.querySelector('[data-m]')!)).toEqual(mic);
  expect(shown(host.querySelector('[data-d]')!)).toEqual(deafen);
});

it('the buttons toggle the store and redraw; icons take the text colour', () => {
  useVoiceStore.setState({ ...initialVoiceState, currentRoomId: 'r1' });
  view.render(<><MicButton data-m /><DeafenButton data-d /><LeaveButton data-l /></>);
  act(() => host.querySelector<HTMLButtonElement>('[data-m]')!.click());
  expect(useVoiceStore.getState().hardMuted).toBe(true);
  expect(shown(host.querySelector('[data-m]')!).icon).toBe('mic-off');
  act(() => host.querySelector<HTMLButtonElement>('[data-d]')!.click());
  expect(useVoiceStore.getState().deafened).toBe(true);
  expect(shown(host.querySelector('[data-d]')!).icon).toBe('headphones-off');
  expect(host.querySelector('[data-l]')!.getAttribute('title')).toBe('Desconectarse de la sala');
  for (const svg of host.querySelectorAll('svg')) {
    expect(svg.getAttribute('aria-hidden')).toBe('true');
    expect(`${svg.getAttribute('stroke')}${svg.innerHTML}`).toContain('currentColor');
  }
  // No colour emoji left in the controls.
  expect(host.textContent).toBe('');
});
