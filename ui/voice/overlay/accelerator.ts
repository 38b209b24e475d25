// Shortcut texts for the shell's system-wide shortcuts ("CommandOrControl+Shift+O"): built from
// a key press on the settings page, and shown to the user.

export interface KeyPress {
  code: string;
  key: string;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  metaKey: boolean;
}

const MODIFIER_CODES = new Set(['ControlLeft', 'ControlRight', 'AltLeft', 'AltRight', 'ShiftLeft', 'ShiftRight', 'MetaLeft', 'MetaRight']);

const NAMED: Record<string, string> = {
  Space: 'Space', Enter: 'Enter', Tab: 'Tab', Backspace: 'Backspace', Escape: 'Esc', Delete: 'Delete', Insert: 'Insert',
  Home: 'Home', End: 'End', PageUp: 'PageUp', PageDown: 'PageDown', ArrowUp: 'Up', ArrowDown: 'Down', ArrowLeft: 'Left', ArrowRight: 'Right',
};

function keyPart(code: string, key: string): string | null {
  let m = /^Key([A-Z])$/.exec(code);
  if (m) return m[1];
  m = /^(?:Digit|Numpad)([0-9])$/.exec(code);
  if (m) return m[1];
  m = /^F([1-9]|1[0-9]|2[0-4])$/.exec(code);
  if (m) return code;
  if (NAMED[code]) return NAMED[code];
  // One character, counted as the user sees it (an emoji or "ñ" is one).
  if ([...key].length === 1) return key.toUpperCase();
  return null;
}

/** The accelerator for a key press, or null while it is only modifiers or a key with no name. */
export function acceleratorFromKey(e: KeyPress): string | null {
  if (MODIFIER_CODES.has(e.code)) return null;
  const key = keyPart(e.code, e.key);
  if (!key) return null;
  const parts: string[] = [];
  if (e.ctrlKey) parts.push('CommandOrControl');
  if (e.altKey) parts.push('Alt');
  if (e.shiftKey) parts.push('Shift');
  if (e.metaKey) parts.push('Super');
  parts.push(key);
  return parts.join('+');
}

/** "CommandOrControl+Shift+O" as "Ctrl+Shift+O"; "Super" as "Win". */
export function acceleratorLabel(accelerator: string): string {
  return accelerator
    .split('+')
    .map((p) => (p === 'CommandOrControl' || p === 'CmdOrCtrl' ? 'Ctrl' : p === 'Super' ? 'Win' : p))
    .join('+');
}
