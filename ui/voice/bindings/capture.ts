// Capturing a new binding on the shortcuts page: the page's own key, mouse and gamepad input,
// taken before anything else on the page sees it.
import { eventModifiers, modifierOfCode, type Binding } from './binding';

export type CaptureResult = { kind: 'binding'; binding: Binding } | { kind: 'cancel' } | { kind: 'ignore' };

type KeyLike = { code: string; ctrlKey: boolean; altKey: boolean; shiftKey: boolean; metaKey: boolean };

export function captureFromKey(e: KeyLike): CaptureResult {
  if (e.code === 'Escape') return { kind: 'cancel' };
  // A modifier alone waits for the key held with it.
  if (!e.code || modifierOfCode(e.code)) return { kind: 'ignore' };
  const modifiers = eventModifiers(e);
  return { kind: 'binding', binding: modifiers.length > 0 ? { type: 'key', code: e.code, modifiers } : { type: 'key', code: e.code } };
}

export function captureFromMouse(button: number): CaptureResult {
  if (button <= 0 || button > 8) return { kind: 'ignore' };
  return { kind: 'binding', binding: { type: 'mouse', button } };
}

/** Buttons already down while the first frames are polled are never taken in this capture. */
export const GAMEPAD_SETTLE_FRAMES = 8;

export class GamepadCapture {
  private frames = 0;
  private readonly held = new Set<number>();
  private readonly seenPressed = new Set<number>();

  /** One polled frame: for each pad, which button indexes are pressed. */
  frame(pads: readonly (readonly boolean[])[]): Binding | null {
    this.frames += 1;
    const pressedNow = new Set<number>();
    for (const pad of pads) pad.forEach((p, i) => p && pressedNow.add(i));
    if (this.frames <= GAMEPAD_SETTLE_FRAMES) {
      for (const i of pressedNow) this.seenPressed.add(i);
      this.held.clear();
      for (const i of pressedNow) this.held.add(i);
      return null;
    }
    let found: number | null = null;
    for (const i of pressedNow) if (found === null && !this.held.has(i) && !this.seenPressed.has(i)) found = i;
    this.held.clear();
    for (const i of pressedNow) this.held.add(i);
    return found === null ? null : { type: 'gamepad', button: found };
  }
}

export function padButtons(): boolean[][] {
  const pads = typeof navigator !== 'undefined' && typeof navigator.getGamepads === 'function' ? navigator.getGamepads() : [];
  return Array.from(pads ?? [])
    .filter((p): p is Gamepad => !!p)
    .map((p) => p.buttons.map((b) => b.pressed));
}

/**
 * Listens until the first usable input or Escape; `done` gets the binding or null. Returns a
 * stop function (leaving the page ends a capture without a binding).
 */
export function runCapture(done: (binding: Binding | null) => void, pads: () => readonly (readonly boolean[])[] = padButtons): () => void {
  let over = false;
  const gamepad = new GamepadCapture();
  let frame = 0;
  const finish = (b: Binding | null) => {
    if (over) return;
    stop();
    done(b);
  };
  const handle = (r: CaptureResult, e: Event) => {
    e.preventDefault();
    e.stopPropagation();
    if (r.kind === 'binding') finish(r.binding);
    else if (r.kind === 'cancel') finish(null);
  };
  const onKey = (e: KeyboardEvent) => handle(captureFromKey(e), e);
  const onMouse = (e: MouseEvent) => {
    const r = captureFromMouse(e.button);
    // The primary button stays usable on the page (for the cancel of another capture, say).
    if (r.kind === 'ignore') return;
    handle(r, e);
  };
  const poll = () => {
    if (over) return;
    const b = gamepad.frame(pads());
    if (b) finish(b);
    else frame = requestAnimationFrame(poll);
  };
  function stop() {
    over = true;
    window.removeEventListener('keydown', onKey, true);
    window.removeEventListener('mousedown', onMouse, true);
    cancelAnimationFrame(frame);
    // The menu and the navigation of a captured button come after its mouse-down.
    setTimeout(() => {
      window.removeEventListener('auxclick', swallow, true);
      window.removeEventListener('contextmenu', swallow, true);
    }, 500);
  }
  // The button that was captured must not also open the context menu or go back a page.
  const swallow = (e: Event) => e.preventDefault();
  window.addEventListener('keydown', onKey, true);
  window.addEventListener('mousedown', onMouse, true);
  window.addEventListener('auxclick', swallow, true);
  window.addEventListener('contextmenu', swallow, true);
  frame = requestAnimationFrame(poll);
  return stop;
}
