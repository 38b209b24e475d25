import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { ConfirmDialog, confirmInApp } from './confirm';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

describe('in-app confirmation', () => {
  let host: HTMLDivElement;
  let root: Root;
  const button = (label: string) => [...host.querySelectorAll('button')].find((b) => b.textContent === label)!;
  beforeEach(async () => {
    host = document.createElement('div');
    document.body.appendChild(host);
    root = createRoot(host);
    await act(async () => root.render(<ConfirmDialog />));
  });
  afterEach(async () => {
    await act(async () => root.unmount());
    host.remove();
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
