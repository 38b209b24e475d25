// What a binding is, when two are the same, when one matches an input, and how it reads on screen.
export type Modifier = 'ctrl' | 'alt' | 'shift' | 'meta';
export const MODIFIER_ORDER: readonly Modifier[] = ['ctrl', 'alt', 'shift', 'meta'];

export interface KeyBinding {
  type: 'key';
  code: string;
  modifiers?: Modifier[];
}
export interface MouseBinding {
  type: 'mouse';
  button: number;
}
export interface GamepadBinding {
  type: 'gamepad';
  button: number;
}
export type Binding = KeyBinding | MouseBinding | GamepadBinding;

export interface WhisperKeybind {
  id: string;
  binding: Binding[];
}

export interface Bindings {
  ptt: Binding[];
  whisperAll: Binding[];
  whisperKeybinds: WhisperKeybind[];
  whisperRooms: Record<string, string[]>;
}

export const defaultBindings = (): Bindings => ({
  ptt: [{ type: 'key', code: 'Backquote' }],
  whisperAll: [],
  whisperKeybinds: [],
  whisperRooms: {},
});

/** The modifier a physical key code stands for, if it is one of the eight modifier keys. */
export function modifierOfCode(code: string): Modifier | null {
  switch (code) {
    case 'ControlLeft':
    case 'ControlRight':
      return 'ctrl';
    case 'AltLeft':
    case 'AltRight':
      return 'alt';
    case 'ShiftLeft':
    case 'ShiftRight':
      return 'shift';
    case 'MetaLeft':
    case 'MetaRight':
      return 'meta';
    default:
      return null;
  }
}

/** The held modifiers of a key or mouse event, in the fixed order. */
export function eventModifiers(e: { ctrlKey: boolean; altKey: boolean; shiftKey: boolean; metaKey: boolean }): Modifier[] {
  const flags: Record<Modifier, boolean> = { ctrl: e.ctrlKey, alt: e.altKey, shift: e.shiftKey, meta: e.metaKey };
  return MODIFIER_ORDER.filter((m) => flags[m]);
}

const sameSet = (a: readonly string[] = [], b: readonly string[] = []) => {
  const sa = new Set(a);
  const sb = new Set(b);
  return sa.size === sb.size && [...sa].every((x) => sb.has(x));
};

export function sameBinding(a: Binding, b: Binding): boolean {
  if (a.type !== b.type) return false;
  if (a.type === 'key') return a.code === (b as KeyBinding).code && sameSet(a.modifiers, (b as KeyBinding).modifiers);
  return a.button === (b as MouseBinding | GamepadBinding).button;
}

/** A key binding fires when the codes agree and exactly its modifiers are held. */
export const keyMatches = (b: Binding, code: string, held: readonly Modifier[]) => b.type === 'key' && b.code === code && sameSet(b.modifiers, held);
export const mouseMatches = (b: Binding, button: number) => b.type === 'mouse' && b.button === button;
export const gamepadMatches = (b: Binding, button: number) => b.type === 'gamepad' && b.button === button;

const KEY_LABELS: Record<string, string> = {
  Backquote: '`',
  Space: 'Espacio',
  Tab: 'Tab',
  Enter: 'Enter',
  Escape: 'Esc',
  ShiftLeft: 'Shift Izq',
  ShiftRight: 'Shift Der',
  ControlLeft: 'Ctrl Izq',
  ControlRight: 'Ctrl Der',
  AltLeft: 'Alt Izq',
  AltRight: 'Alt Der',
  CapsLock: 'Caps',
};
const MODIFIER_LABELS: Record<Modifier, string> = { ctrl: 'Ctrl', alt: 'Alt', shift: 'Shift', meta: 'Win' };
const MOUSE_LABELS: Record<number, string> = {
  1: 'Mouse rueda',
  2: 'Mouse derecho',
  3: 'Mouse 4 (atrás)',
  4: 'Mouse 5 (adelante)',
  5: 'Mouse 6',
  6: 'Mouse 7',
  7: 'Mouse 8',
  8: 'Mouse 9',
};

function keyLabel(code: string): string {
  if (code in KEY_LABELS) return KEY_LABELS[code];
  if (code.startsWith('Key')) return code.slice(3);
  if (code.startsWith('Digit')) return code.slice(5);
  if (code.startsWith('Numpad')) return `Num ${code.slice(6)}`;
  if (code.startsWith('Arrow')) return code.slice(5);
  return code;
}

export function bindingLabel(b: Binding | null | undefined): string {
  if (!b) return 'Sin asignar';
  if (b.type === 'gamepad') return `Btn ${b.button}`;
  if (b.type === 'mouse') return MOUSE_LABELS[b.button] ?? `Mouse botón ${b.button}`;
  const mods = MODIFIER_ORDER.filter((m) => b.modifiers?.includes(m)).map((m) => `${MODIFIER_LABELS[m]}+`);
  return mods.join('') + keyLabel(b.code);
}

export function bindingsLabel(list: readonly Binding[] | null | undefined): string {
  return list && list.length > 0 ? list.map(bindingLabel).join(' / ') : 'Sin asignar';
}

/** The key codes the host is asked to report: every key binding's code once, first seen first. */
export function registeredCodes(b: Bindings): string[] {
  const codes: string[] = [];
  const all = [...b.ptt, ...b.whisperAll, ...b.whisperKeybinds.flatMap((k) => k.binding)];
  for (const x of all) if (x.type === 'key' && !codes.includes(x.code)) codes.push(x.code);
  return codes;
}

let idCounter = 0;
/** Keybind ids are opaque; pages without crypto.randomUUID get a unique "kb_" id. */
export function newKeybindId(): string {
  const c = globalThis.crypto as Crypto | undefined;
  if (c && typeof c.randomUUID === 'function') {
    try {
      return c.randomUUID();
    } catch {
      // Not a secure context: fall through.
    }
  }
  idCounter += 1;
  return `kb_${Date.now()}_${idCounter}`;
}
