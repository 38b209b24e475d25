import { act } from 'react';
import { afterEach, expect, it } from 'vitest';
import { InviteSection } from './InviteSection';
import type { Channel } from '../../../core/api/types';
import { mountAsync } from '../../../core/testing/mount';

const channel = { id: 'c1', name: 'Escuadra', invite_code: 'INV-42' } as Channel;
const setClipboard = (clipboard: unknown) => Object.defineProperty(navigator, 'clipboard', { configurable: true, value: clipboard });
afterEach(() => setClipboard(undefined));

it.each([
  ['copied', { writeText: async () => {} }, '✓ Copiado', false],
  ['refused by the web view', { writeText: async () => Promise.reject(new DOMException('Write permission denied')) }, 'Copiar', true],
  ['no clipboard at all', undefined, 'Copiar', true],
])('the invite code, %s', async (_label, clipboard, button, failed) => {
  setClipboard(clipboard);
  const { host, unmount } = await mountAsync(<InviteSection channel={channel} />);
  await act(async () => host.querySelector('button')!.click());
  expect(host.querySelector('button')!.textContent).toBe(button);
  expect(!!host.querySelector('.err')).toBe(failed);
  if (failed) expect(window.getSelection()?.toString()).toBe('INV-42');
  unmount();
});
