import { describe, expect, it } from 'vitest';
import { acceleratorFromKey, acceleratorLabel, type KeyPress } from './accelerator';

const press = (code: string, key: string, mods: Partial<KeyPress> = {}): KeyPress => ({
  code, key, ctrlKey: false, altKey: false, shiftKey: false, metaKey: false, ...mods,
});
const ctrlShift = { ctrlKey: true, shiftKey: true };

describe('accelerator capture', () => {
  it.each([
    [press('Numpad5', '5', ctrlShift), 'CommandOrControl+Shift+5'],
    [press('Digit5', '%', ctrlShift), 'CommandOrControl+Shift+5'],
    [press('KeyO', 'O', ctrlShift), 'CommandOrControl+Shift+O'],
    [press('KeyQ', 'a', { altKey: true }), 'Alt+Q'],
    [press('F24', 'F24', { metaKey: true }), 'Super+F24'],
    [press('ArrowLeft', 'ArrowLeft', { ctrlKey: true, altKey: true, shiftKey: true, metaKey: true }), 'CommandOrControl+Alt+Shift+Super+Left'],
    [press('Escape', 'Escape', { ctrlKey: true }), 'CommandOrControl+Esc'],
    [press('Space', ' '), 'Space'],
    [press('Semicolon', 'ñ', { altKey: true }), 'Alt+Ñ'],
    [press('Comma', ',', { ctrlKey: true }), 'CommandOrControl+,'],
  ])('%j gives %s', (e, accelerator) => {
    expect(acceleratorFromKey(e)).toBe(accelerator);
  });

  it.each([
    press('ShiftLeft', 'Shift', { shiftKey: true }),
    press('ControlRight', 'Control', { ctrlKey: true }),
    press('MetaLeft', 'Meta', { metaKey: true }),
    press('AltRight', 'AltGraph'),
    press('CapsLock', 'CapsLock'),
    press('F25', 'F25'),
    press('MediaPlayPause', 'MediaPlayPause'),
  ])('waits on %j', (e) => {
    expect(acceleratorFromKey(e)).toBeNull();
  });

  it.each([
    ['CommandOrControl+Shift+O', 'Ctrl+Shift+O'],
    ['CmdOrCtrl+L', 'Ctrl+L'],
    ['Super+Alt+F1', 'Win+Alt+F1'],
  ])('shows %s as %s', (accelerator, label) => {
    expect(acceleratorLabel(accelerator)).toBe(label);
  });
});
