// Turns presses and releases into push-to-talk and whispers. Two sources feed it: the window's own
// key, mouse and gamepad input while it has the focus, and the host's global events while another
// program has it. A press is served by one of them, never both.
import { gamepadMatches, keyMatches, modifierOfCode, mouseMatches, type Binding, type Bindings, type Modifier } from '../bindings/binding';
import { resolveWhisperRooms } from '../whisper/resolve';

export interface TriggerDeps {
  bindings(): Bindings;
  captureActive(): boolean;
  /** Whether the page itself has the focus (then the host's events are the window's to serve). */
  pageHasFocus(): boolean;
  otherRooms(): string[];
  isMuted(): boolean;
  pttHeld(): boolean;
  setPttHeld(held: boolean): void;
  whisperActive(): boolean;
  startWhisperAll(rooms: string[]): void;
  stopWhisperAll(): void;
  pressCue(): void;
  releaseCue(): void;
}

export interface KeyInput {
  code: string;
  repeat: boolean;
  modifiers: Modifier[];
  /** The event's target takes text. */
  editable: boolean;
}

/** Held whisper triggers of one source, in the order they were pressed. */
type TriggerMap = Map<string, string[]>;

export const GAMEPAD_ID_STRIDE = 256;

export class TransmitTriggers {
  private pttKey: string | null = null;
  private pttButton: number | null = null;
  private readonly windowTriggers: TriggerMap = new Map();

  private readonly heldCodes = new Set<string>();
  private readonly heldModifiers = new Set<Modifier>();
  private globalPttKey: string | null = null;
  private globalPttButton: number | null = null;
  private readonly globalTriggers: TriggerMap = new Map();

  /**
   * Keys held in another program when the window got the focus back. The system's auto-repeat
   * then reaches the window as fresh presses and releases; such a key acts in the window again
   * only after the host has seen it really let go.
   */
  private readonly heldAcrossFocus = new Set<string>();

  /** Whispers holding push-to-talk on the user's behalf: 0 or 1. */
  private whisperHolds = 0;

  private readonly padPressed = new Set<number>();
  private readonly padSeenReleased = new Set<number>();
  private readonly padCounted = new Set<number>();

  constructor(private readonly deps: TriggerDeps) {}

  /** Window key-down; true when the page's default action must be suppressed. */
  keyDown(e: KeyInput): boolean {
    if (this.deps.captureActive() || e.repeat || e.editable || this.heldAcrossFocus.has(e.code)) return false;
    const b = this.deps.bindings();
    if (b.ptt.some((x) => keyMatches(x, e.code, e.modifiers))) {
      this.pttKey = e.code;
      this.pressPtt();
      return true;
    }
    this.pressTrigger(this.windowTriggers, `k:${e.code}`, (x) => keyMatches(x, e.code, e.modifiers));
    return false;
  }

  keyUp(code: string): boolean {
    if (this.heldAcrossFocus.has(code) || this.deps.captureActive()) return false;
    if (code === this.pttKey) {
      this.pttKey = null;
      this.releasePtt();
      return true;
    }
    this.releaseTrigger(this.windowTriggers, `k:${code}`);
    return false;
  }

  mouseDown(button: number, editable: boolean): void {
    if (this.deps.captureActive() || button <= 0 || button > 8 || editable) return;
    if (this.deps.bindings().ptt.some((x) => mouseMatches(x, button))) {
      this.pttButton = button;
      this.pressPtt();
      return;
    }
    this.pressTrigger(this.windowTriggers, `m:${button}`, (x) => mouseMatches(x, button));
  }

  mouseUp(button: number): void {
    if (this.deps.captureActive() || button <= 0 || button > 8) return;
    if (button === this.pttButton) {
      this.pttButton = null;
      this.releasePtt();
      return;
    }
    this.releaseTrigger(this.windowTriggers, `m:${button}`);
  }

  /** One polled frame of every pad's buttons. A button held when polling starts counts only once let go. */
  gamepadFrame(pads: readonly (readonly boolean[] | null)[]): void {
    const now = new Set<number>();
    pads.forEach((pad, p) => pad?.forEach((pressed, i) => pressed && now.add(p * GAMEPAD_ID_STRIDE + i)));
    const known = new Set([...now, ...this.padPressed]);
    pads.forEach((pad, p) => pad?.forEach((_, i) => known.add(p * GAMEPAD_ID_STRIDE + i)));
    for (const id of known) {
      const pressed = now.has(id);
      const was = this.padPressed.has(id);
      if (!pressed) this.padSeenReleased.add(id);
      if (pressed && !was && this.padSeenReleased.has(id)) {
        this.padCounted.add(id);
        this.gamepadEdge(id, true);
      } else if (!pressed && was && this.padCounted.delete(id)) this.gamepadEdge(id, false);
    }
    this.padPressed.clear();
    for (const id of now) this.padPressed.add(id);
  }

  private gamepadEdge(id: number, pressed: boolean): void {
    if (this.deps.captureActive()) return;
    const button = id % GAMEPAD_ID_STRIDE;
    const isPtt = this.deps.bindings().ptt.some((x) => gamepadMatches(x, button));
    if (isPtt) {
      if (pressed) this.pressPtt();
      else this.releasePtt();
      return;
    }
    if (pressed) this.pressTrigger(this.windowTriggers, `g:${id}`, (x) => gamepadMatches(x, button));
    else this.releaseTrigger(this.windowTriggers, `g:${id}`);
  }

  /** The host's "global-key" while another program has the focus. */
  globalKey(code: string, pressed: boolean): void {
    if (!pressed) this.heldAcrossFocus.delete(code);
    if (this.deps.pageHasFocus() || this.deps.captureActive()) return;
    const modifier = modifierOfCode(code);
    if (modifier) {
      if (pressed) this.heldModifiers.add(modifier);
      else this.heldModifiers.delete(modifier);
      return;
    }
    if (pressed) {
      if (this.heldCodes.has(code)) return; // auto-repeat
      this.heldCodes.add(code);
      const held = [...this.heldModifiers];
      if (this.deps.bindings().ptt.some((x) => keyMatches(x, code, held))) {
        this.globalPttKey = code;
        this.pressPtt();
        return;
      }
      this.pressTrigger(this.globalTriggers, `k:${code}`, (x) => keyMatches(x, code, held));
      return;
    }
    if (!this.heldCodes.delete(code)) return;
    if (code === this.globalPttKey) {
      this.globalPttKey = null;
      this.releasePtt();
      return;
    }
    this.releaseTrigger(this.globalTriggers, `k:${code}`);
  }

  /** The host's "global-mouse" while another program has the focus. */
  globalMouse(button: number, pressed: boolean): void {
    if (this.deps.pageHasFocus() || this.deps.captureActive()) return;
    if (pressed) {
      if (this.deps.bindings().ptt.some((x) => mouseMatches(x, button))) {
        this.globalPttButton = button;
        this.pressPtt();
        return;
      }
      this.pressTrigger(this.globalTriggers, `m:${button}`, (x) => mouseMatches(x, button));
      return;
    }
    if (button === this.globalPttButton) {
      this.globalPttButton = null;
      this.releasePtt();
      return;
    }
    this.releaseTrigger(this.globalTriggers, `m:${button}`);
  }

  /** The window lost the focus: whatever its own handlers held is let go, without cues. */
  windowBlur(): void {
    this.pttKey = null;
    this.pttButton = null;
    this.windowTriggers.clear();
    this.whisperHolds = 0;
    if (this.deps.pttHeld()) this.deps.setPttHeld(false);
    this.deps.stopWhisperAll();
  }

  /** The window got the focus back: what the global events held is let go, without cues. */
  windowFocus(): void {
    if (this.globalTriggers.size > 0 || this.deps.whisperActive()) this.stopWhisper();
    if (this.deps.pttHeld()) this.deps.setPttHeld(false);
    this.whisperHolds = 0;
    for (const code of this.heldCodes) this.heldAcrossFocus.add(code);
    this.heldCodes.clear();
    this.heldModifiers.clear();
    this.globalTriggers.clear();
    this.globalPttKey = null;
    this.globalPttButton = null;
  }

  private pressPtt(): void {
    this.deps.setPttHeld(true);
    this.deps.pressCue();
  }

  private releasePtt(): void {
    this.deps.setPttHeld(false);
    this.deps.releaseCue();
  }

  private pressTrigger(map: TriggerMap, key: string, matches: (b: Binding) => boolean): void {
    const rooms = resolveWhisperRooms(this.deps.bindings(), matches, this.deps.otherRooms());
    if (!rooms) return;
    if (map.size > 0) this.stopWhisper();
    map.delete(key);
    map.set(key, rooms);
    this.startWhisper(rooms);
  }

  private releaseTrigger(map: TriggerMap, key: string): void {
    if (!map.delete(key)) return;
    this.stopWhisper();
    const earliest = map.values().next();
    if (!earliest.done) this.startWhisper(earliest.value);
  }

  private startWhisper(rooms: string[]): void {
    if (!this.deps.isMuted() && !this.deps.pttHeld() && this.whisperHolds === 0) {
      this.deps.setPttHeld(true);
      this.whisperHolds = 1;
    }
    this.deps.startWhisperAll(rooms);
  }

  private stopWhisper(): void {
    this.deps.stopWhisperAll();
    if (this.whisperHolds > 0) {
      this.whisperHolds -= 1;
      if (this.whisperHolds === 0) this.deps.setPttHeld(false);
    }
  }
}
