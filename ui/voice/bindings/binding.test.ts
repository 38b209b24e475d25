import { describe, expect, it } from 'vitest';
import { bindingLabel, bindingsLabel, keyMatches, registeredCodes, sameBinding, type Binding, defaultBindings } from './binding';

describe('binding labels', () => {
  it.each<[Binding | null, string]>([
    [null, 'Sin asignar'],
    [{ type: 'key', code: 'Backquote' }, '`'],
    [{ type: 'key', code: 'KeyV', modifiers: ['ctrl'] }, 'Ctrl+V'],
    [{ type: 'key', code: 'Digit7', modifiers: ['shift', 'ctrl', 'meta', 'alt'] }, 'Ctrl+Alt+Shift+Win+7'],
    [{ type: 'key', code: 'Numpad7' }, 'Num 7'],
    [{ type: 'key', code: 'NumpadEnter' }, 'Num Enter'],
    [{ type: 'key', code: 'ArrowUp' }, 'Up'],
    [{ type: 'key', code: 'Space' }, 'Espacio'],
    [{ type: 'key', code: 'Escape' }, 'Esc'],
    [{ type: 'key', code: 'ShiftLeft' }, 'Shift Izq'],
    [{ type: 'key', code: 'AltRight' }, 'Alt Der'],
    [{ type: 'key', code: 'CapsLock' }, 'Caps'],
    [{ type: 'key', code: 'F13' }, 'F13'],
    [{ type: 'mouse', button: 1 }, 'Mouse rueda'],
    [{ type: 'mouse', button: 2 }, 'Mouse derecho'],
    [{ type: 'mouse', button: 3 }, 'Mouse 4 (atrás)'],
    [{ type: 'mouse', button: 4 }, 'Mouse 5 (adelante)'],
    [{ type: 'mouse', button: 8 }, 'Mouse 9'],
    [{ type: 'mouse', button: 9 }, 'Mouse botón 9'],
    [{ type: 'gamepad', button: 0 }, 'Btn 0'],
  ])('%j reads %s', (b, label) => expect(bindingLabel(b)).toBe(label));

  it('joins a list with " / " and shows an empty list as unassigned', () => {
    expect(bindingsLabel([{ type: 'key', code: 'KeyF' }, { type: 'mouse', button: 3 }])).toBe('F / Mouse 4 (atrás)');
    expect(bindingsLabel([])).toBe('Sin asignar');
  });
});

describe('sameness and matching', () => {
  it.each<[Binding, Binding, boolean]>([
    [{ type: 'key', code: 'KeyV', modifiers: ['ctrl', 'shift'] }, { type: 'key', code: 'KeyV', modifiers: ['shift', 'ctrl'] }, true],
    [{ type: 'key', code: 'KeyV' }, { type: 'key', code: 'KeyV', modifiers: [] }, true],
    [{ type: 'key', code: 'KeyV' }, { type: 'key', code: 'KeyV', modifiers: ['alt'] }, false],
    [{ type: 'key', code: 'KeyV' }, { type: 'key', code: 'KeyB' }, false],
    [{ type: 'mouse', button: 3 }, { type: 'mouse', button: 3 }, true],
    [{ type: 'mouse', button: 3 }, { type: 'gamepad', button: 3 }, false],
    [{ type: 'gamepad', button: 2 }, { type: 'gamepad', button: 4 }, false],
  ])('%j vs %j → %s', (a, b, same) => expect(sameBinding(a, b)).toBe(same));

  it('a key binding fires only with exactly its modifiers held', () => {
    const ctrlBackquote: Binding = { type: 'key', code: 'Backquote', modifiers: ['ctrl'] };
    const backquote: Binding = { type: 'key', code: 'Backquote' };
    expect(keyMatches(ctrlBackquote, 'Backquote', [])).toBe(false);
    expect(keyMatches(ctrlBackquote, 'Backquote', ['ctrl'])).toBe(true);
    expect(keyMatches(backquote, 'Backquote', ['ctrl'])).toBe(false);
    expect(keyMatches(backquote, 'Backquote', [])).toBe(true);
  });
});

it('registers every key code once, first seen first, without modifiers or other kinds', () => {
  const b = {
    ...defaultBindings(),
    ptt: [{ type: 'key', code: 'KeyV', modifiers: ['ctrl'] }, { type: 'mouse', button: 3 }] as Binding[],
    whisperAll: [{ type: 'key', code: 'KeyB' }, { type: 'key', code: 'KeyV' }] as Binding[],
    whisperKeybinds: [{ id: 'a', binding: [{ type: 'key', code: 'F1' } as Binding] }, { id: 'b', binding: [{ type: 'gamepad', button: 1 } as Binding] }],
  };
  expect(registeredCodes(b)).toEqual(['KeyV', 'KeyB', 'F1']);
});
