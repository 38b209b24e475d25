// Which keys, mouse buttons and gamepad buttons trigger push-to-talk and whispers. Saved under
// "zefra-bindings"; whether a capture is running lives in memory only.
import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { savedStorage } from '../../core/persist';
import { newKeybindId, sameBinding, type Binding, type Bindings } from './binding';
import { legacyBindings, normaliseBindings, sanitiseBindings } from './normalise';

export const BINDINGS_KEY = 'zefra-bindings';
export const LEGACY_HOTKEYS_KEY = 'zefra:hotkeys';
export const BINDINGS_VERSION = 2;

export type CaptureTarget = { kind: 'ptt' } | { kind: 'whisperAll' } | { kind: 'keybind'; id: string };

export interface BindingState {
  bindings: Bindings;
  bindingCaptureActive: boolean;
  setCaptureActive(active: boolean): void;
  /** A binding triggers one action only: it leaves every other list before it joins the target. */
  assign(target: CaptureTarget, binding: Binding): void;
  removeBinding(list: 'ptt' | 'whisperAll', index: number): void;
  addKeybind(): string;
  removeKeybind(id: string): void;
  setWhisperRoom(keybindId: string, roomId: string, on: boolean): void;
}

/** The bindings with `binding` taken out everywhere and put where `target` says. */
export function assignBinding(b: Bindings, target: CaptureTarget, binding: Binding): Bindings {
  const without = (list: Binding[]) => list.filter((x) => !sameBinding(x, binding));
  const next: Bindings = {
    ...b,
    ptt: without(b.ptt),
    whisperAll: without(b.whisperAll),
    whisperKeybinds: b.whisperKeybinds.map((k) => ({ ...k, binding: without(k.binding) })),
  };
  if (target.kind === 'ptt') next.ptt = [...next.ptt, binding];
  else if (target.kind === 'whisperAll') next.whisperAll = [...next.whisperAll, binding];
  else next.whisperKeybinds = next.whisperKeybinds.map((k) => (k.id === target.id ? { ...k, binding: [binding] } : k));
  return next;
}

function readLegacy(): string | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage.getItem(LEGACY_HOTKEYS_KEY);
  } catch {
    return null;
  }
}

export function createBindingStore() {
  return create<BindingState>()(
    persist(
      (set) => ({
        bindings: legacyBindings(readLegacy()),
        bindingCaptureActive: false,
        setCaptureActive: (bindingCaptureActive) => set({ bindingCaptureActive }),
        assign: (target, binding) => set((s) => ({ bindings: assignBinding(s.bindings, target, binding) })),
        removeBinding: (list, index) =>
          set((s) => ({ bindings: { ...s.bindings, [list]: s.bindings[list].filter((_, i) => i !== index) } })),
        addKeybind() {
          const id = newKeybindId();
          set((s) => ({ bindings: { ...s.bindings, whisperKeybinds: [...s.bindings.whisperKeybinds, { id, binding: [] }] } }));
          return id;
        },
        removeKeybind: (id) =>
          set((s) => {
            const whisperRooms = { ...s.bindings.whisperRooms };
            delete whisperRooms[id];
            return { bindings: { ...s.bindings, whisperKeybinds: s.bindings.whisperKeybinds.filter((k) => k.id !== id), whisperRooms } };
          }),
        setWhisperRoom: (keybindId, roomId, on) =>
          set((s) => {
            const list = (s.bindings.whisperRooms[keybindId] ?? []).filter((r) => r !== roomId);
            if (on) list.push(roomId);
            return { bindings: { ...s.bindings, whisperRooms: { ...s.bindings.whisperRooms, [keybindId]: list } } };
          }),
      }),
      {
        name: BINDINGS_KEY,
        version: BINDINGS_VERSION,
        storage: savedStorage<Pick<BindingState, 'bindings'>>(),
        partialize: (s) => ({ bindings: s.bindings }),
        migrate: (state) => {
          const saved = state as { bindings?: unknown } | null;
          return { bindings: normaliseBindings(saved && 'bindings' in saved ? saved.bindings : saved) } as BindingState;
        },
        merge: (saved, current) => {
          const s = saved as { bindings?: unknown } | undefined;
          return s && 'bindings' in s ? { ...current, bindings: sanitiseBindings(s.bindings) } : current;
        },
      },
    ),
  );
}

export const useBindingStore = createBindingStore();
