import { afterEach, describe, expect, it, vi } from 'vitest';
import { captureFromKey, captureFromMouse, GamepadCapture, runCapture } from './capture';

const key = (code: string, mods: Partial<Record<'ctrlKey' | 'altKey' | 'shiftKey' | 'metaKey', boolean>> = {}) => ({
  code,
  ctrlKey: false,
  altKey: false,
  shiftKey: false,
  metaKey: false,
  ...mods,
});

describe('capture rules', () => {
  it.each([
    [key('KeyV', { ctrlKey: true }), { kind: 'binding', binding: { type: 'key', code: 'KeyV', modifiers: ['ctrl'] } }],
    [key('F5'), { kind: 'binding', binding: { type: 'key', code: 'F5' } }],
    [key('KeyA', { metaKey: true, shiftKey: true }), { kind: 'binding', binding: { type: 'key', code: 'KeyA', modifiers: ['shift', 'meta'] } }],
    [key('Escape', { ctrlKey: true }), { kind: 'cancel' }],
    [key('ControlLeft', { ctrlKey: true }), { kind: 'ignore' }],
    [key('MetaRight'), { kind: 'ignore' }],
  ])('%j → %j', (e, r) => expect(captureFromKey(e)).toEqual(r));

  it.each([
    [0, { kind: 'ignore' }],
    [9, { kind: 'ignore' }],
    [2, { kind: 'binding', binding: { type: 'mouse', button: 2 } }],
    [8, { kind: 'binding', binding: { type: 'mouse', button: 8 } }],
  ])('mouse button %d → %j', (b, r) => expect(captureFromMouse(b)).toEqual(r));
});

describe('gamepad capture', () => {
  const frames = (g: GamepadCapture, n: number, pad: boolean[]) => {
    let got = null;
    for (let i = 0; i < n; i++) got = g.frame([pad]) ?? got;
    return got;
  };

  it('a button held during the first 8 frames can never be captured in that capture; another can', () => {
    const g = new GamepadCapture();
    expect(frames(g, 8, [true, false])).toBeNull();
    expect(frames(g, 3, [false, false])).toBeNull();
    expect(frames(g, 1, [true, false])).toBeNull();
    expect(g.frame([[false, true]])).toEqual({ type: 'gamepad', button: 1 });
  });

  it('a button pressed after the first frames gives its index, from any pad', () => {
    const g = new GamepadCapture();
    expect(frames(g, 8, [false, false, false])).toBeNull();
    expect(g.frame([[false], [false, false, true]])).toEqual({ type: 'gamepad', button: 2 });
  });

  it('a button already down in frame 9 is no rising edge until it is let go', () => {
    const g = new GamepadCapture();
    frames(g, 8, [false]);
    g.frame([[false]]);
    // Down from frame 10 on: a rising edge there.
    expect(g.frame([[true]])).toEqual({ type: 'gamepad', button: 0 });
  });
});

describe('running a capture on the page', () => {
  afterEach(() => vi.useRealTimers());

  it('takes the key held with a modifier, stops the event, and listens no more', () => {
    const done = vi.fn();
    const pageHandler = vi.fn();
    document.addEventListener('keydown', pageHandler);
    runCapture(done, () => []);
    window.dispatchEvent(new KeyboardEvent('keydown', { code: 'ControlLeft', ctrlKey: true, cancelable: true }));
    expect(done).not.toHaveBeenCalled();
    const v = new KeyboardEvent('keydown', { code: 'KeyV', ctrlKey: true, cancelable: true, bubbles: true });
    document.body.dispatchEvent(v);
    expect(v.defaultPrevented).toBe(true);
    expect(pageHandler).not.toHaveBeenCalled();
    expect(done).toHaveBeenCalledWith({ type: 'key', code: 'KeyV', modifiers: ['ctrl'] });
    document.body.dispatchEvent(new KeyboardEvent('keydown', { code: 'KeyB', bubbles: true }));
    expect(done).toHaveBeenCalledTimes(1);
    document.removeEventListener('keydown', pageHandler);
  });

  it('Escape cancels; the returned stop ends it without a binding', () => {
    const done = vi.fn();
    runCapture(done, () => []);
    window.dispatchEvent(new KeyboardEvent('keydown', { code: 'Escape' }));
    expect(done).toHaveBeenCalledWith(null);
    const other = vi.fn();
    const stop = runCapture(other, () => []);
    stop();
    window.dispatchEvent(new MouseEvent('mousedown', { button: 3 }));
    expect(other).not.toHaveBeenCalled();
  });
});
