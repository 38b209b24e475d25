import { act } from 'react';
import { beforeEach, describe, expect, it } from 'vitest';
import { ConfirmDialog, confirmInApp } from './confirm';
import { mountAsync } from '../testing/mount';

describe('in-app confirmation', () => {
  let host: HTMLDivElement;
  const button = (label: string) => [...host.querySelectorAll('button')].find((b) => b.textContent === label)!;
  beforeEach(async () => {
    ({ host } = await mountAsync(<ConfirmDialog />));
  });

  it.each([
    ['the confirm button', () => button('Cerrar sesión').click(), true],
    ['Cancelar', () => button('Cancelar').click(), false],
    ['Escape', () => document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' })), false],
    ['a click beside the dialog', () => host.querySelector('.confirm-backdrop')!.dispatchEvent(new MouseEvent('mousedown', { bubbles: true })), false],
  ])('answers through %s and closes', async (_label, act1, expected) => {
    let answer: Promise<boolean> = Promise.resolve(!expected);
    await act(async () => {
      answer = confirmInApp('¿Cerrar sesión?', 'Cerrar sesión');
    });
    expect(host.querySelector('[role="alertdialog"]')?.textContent).toContain('¿Cerrar sesión?');
    await act(async () => act1());
    expect(await answer).toBe(expected);
    expect(host.querySelector('[role="alertdialog"]')).toBeNull();
  });

  it('answers an open question with no when a newer one comes', async () => {
    let first: Promise<boolean> = Promise.resolve(true);
    await act(async () => {
      first = confirmInApp('¿Uno?');
      void confirmInApp('¿Dos?');
    });
    expect(await first).toBe(false);
    expect(host.querySelector('[role="alertdialog"]')?.textContent).toContain('¿Dos?');
    await act(async () => button('Cancelar').click());
  });
});
