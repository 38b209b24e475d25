// Saved bindings from older versions (and the older "zefra:hotkeys" key) brought to today's shape.
// Anything that is not a usable binding is dropped; nothing here throws on odd input.
import { defaultBindings, newKeybindId, MODIFIER_ORDER, type Binding, type Bindings, type Modifier, type WhisperKeybind } from './binding';

const isRecord = (v: unknown): v is Record<string, unknown> => !!v && typeof v === 'object' && !Array.isArray(v);
const isButton = (v: unknown): v is number => typeof v === 'number' && Number.isInteger(v) && v >= 0;

export function toBinding(v: unknown): Binding | null {
  if (!isRecord(v)) return null;
  if (v.type === 'key' && typeof v.code === 'string' && v.code !== '') {
    const mods = Array.isArray(v.modifiers) ? MODIFIER_ORDER.filter((m) => (v.modifiers as unknown[]).includes(m)) : [];
    return mods.length > 0 ? { type: 'key', code: v.code, modifiers: mods as Modifier[] } : { type: 'key', code: v.code };
  }
  if ((v.type === 'mouse' || v.type === 'gamepad') && isButton(v.button)) return { type: v.type, button: v.button };
  return null;
}

/** A single binding or a list of them, as a list of the usable ones. */
export function toBindingList(v: unknown): Binding[] {
  const items = Array.isArray(v) ? v : [v];
  return items.map(toBinding).filter((b): b is Binding => b !== null);
}

function toRooms(v: unknown): Record<string, string[]> {
  if (!isRecord(v)) return {};
  const out: Record<string, string[]> = {};
  for (const [id, rooms] of Object.entries(v)) if (Array.isArray(rooms)) out[id] = rooms.filter((r): r is string => typeof r === 'string');
  return out;
}

function toKeybinds(v: unknown[], keepUnbound: boolean): WhisperKeybind[] {
  const out: WhisperKeybind[] = [];
  for (const k of v) {
    if (!isRecord(k) || typeof k.id !== 'string' || out.some((x) => x.id === k.id)) continue;
    const binding = toBindingList(k.binding ?? []);
    if (binding.length > 0 || keepUnbound) out.push({ id: k.id, binding });
  }
  return out;
}

/** Bindings saved before the current format, or under the older key. */
export function normaliseBindings(raw: unknown): Bindings {
  const v = isRecord(raw) ? raw : {};
  const ptt = toBindingList(v.ptt ?? []);
  const result: Bindings = {
    ptt: ptt.length > 0 ? ptt : defaultBindings().ptt,
    whisperAll: toBindingList(v.whisperAll ?? []),
    whisperKeybinds: [],
    whisperRooms: {},
  };
  if (Array.isArray(v.whisperKeybinds)) {
    result.whisperKeybinds = toKeybinds(v.whisperKeybinds, false);
    result.whisperRooms = toRooms(v.whisperRooms);
  } else if (Array.isArray(v.whisper)) {
    const seen = new Set<string>();
    for (const binding of v.whisper.flatMap((entry: unknown) => toBindingList(entry))) {
      const text = JSON.stringify(binding);
      if (seen.has(text)) continue;
      seen.add(text);
      result.whisperKeybinds.push({ id: newKeybindId(), binding: [binding] });
    }
  }
  return result;
}

/**
 * Today's format read defensively: the same shape, unusable entries dropped. A keybind still
 * waiting for its first binding stays, and an emptied push-to-talk list stays empty.
 */
export function sanitiseBindings(raw: unknown): Bindings {
  if (!isRecord(raw)) return defaultBindings();
  return {
    ptt: toBindingList(raw.ptt ?? []),
    whisperAll: toBindingList(raw.whisperAll ?? []),
    whisperKeybinds: Array.isArray(raw.whisperKeybinds) ? toKeybinds(raw.whisperKeybinds, true) : [],
    whisperRooms: toRooms(raw.whisperRooms),
  };
}

/** The first bindings of a run: the older key's content when it holds a bare object, else the defaults. */
export function legacyBindings(text: string | null): Bindings {
  if (text === null) return defaultBindings();
  try {
    const parsed: unknown = JSON.parse(text);
    if (isRecord(parsed) && !('state' in parsed)) return normaliseBindings(parsed);
  } catch {
    // Unreadable: the defaults.
  }
  return defaultBindings();
}
