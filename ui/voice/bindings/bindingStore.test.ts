import { beforeEach, describe, expect, it } from 'vitest';
import { assignBinding, BINDINGS_KEY, createBindingStore, LEGACY_HOTKEYS_KEY } from './bindingStore';
import { defaultBindings, type Bindings } from './binding';

const backquote = { type: 'key', code: 'Backquote' } as const;

beforeEach(() => localStorage.clear());

describe('loading saved bindings', () => {
  it('a legacy whisper list with a repeated binding gives one keybind and the default push-to-talk', () => {
    localStorage.setItem(LEGACY_HOTKEYS_KEY, JSON.stringify({ whisper: [{ type: 'key', code: 'KeyF' }, { type: 'key', code: 'KeyF' }] }));
    const b = createBindingStore().getState().bindings;
    expect(b.ptt).toEqual([backquote]);
    expect(b.whisperKeybinds).toHaveLength(1);
    expect(b.whisperKeybinds[0].binding).toEqual([{ type: 'key', code: 'KeyF' }]);
    expect(b.whisperKeybinds[0].id).toMatch(/\S/);
    expect(b.whisperRooms).toEqual({});
  });

  it.each([
    ['a persist-shaped record', JSON.stringify({ state: { ptt: { type: 'key', code: 'KeyQ' } } })],
    ['unreadable JSON', '{nope'],
    ['a bare string', '"x"'],
  ])('the legacy key holding %s is ignored', (_, text) => {
    localStorage.setItem(LEGACY_HOTKEYS_KEY, text);
    expect(createBindingStore().getState().bindings).toEqual(defaultBindings());
  });

  it('legacy single bindings become lists; entries that are no binding are dropped; an empty push-to-talk is the default', () => {
    localStorage.setItem(
      LEGACY_HOTKEYS_KEY,
      JSON.stringify({ ptt: [null, { type: 'key' }], whisperAll: { type: 'mouse', button: 4 }, whisperKeybinds: [{ id: 'k1', binding: [{ type: 'gamepad', button: 2 }] }, { id: 'k2', binding: [] }, { binding: [backquote] }], whisperRooms: { k1: ['r1'] } }),
    );
    const b = createBindingStore().getState().bindings;
    expect(b).toEqual({ ptt: [backquote], whisperAll: [{ type: 'mouse', button: 4 }], whisperKeybinds: [{ id: 'k1', binding: [{ type: 'gamepad', button: 2 }] }], whisperRooms: { k1: ['r1'] } });
  });

  it('the saved value takes precedence over the legacy key, and an older version is normalised', () => {
    localStorage.setItem(LEGACY_HOTKEYS_KEY, JSON.stringify({ ptt: { type: 'key', code: 'KeyL' } }));
    localStorage.setItem(BINDINGS_KEY, JSON.stringify({ state: { bindings: { ptt: { type: 'mouse', button: 3 }, whisper: [[{ type: 'key', code: 'KeyG' }]] } }, version: 1 }));
    const b = createBindingStore().getState().bindings;
    expect(b.ptt).toEqual([{ type: 'mouse', button: 3 }]);
    expect(b.whisperKeybinds.map((k) => k.binding)).toEqual([[{ type: 'key', code: 'KeyG' }]]);
  });

  it('the current format keeps an emptied push-to-talk and a keybind still without binding, and saves as version 2', () => {
    const saved: Bindings = { ptt: [], whisperAll: [], whisperKeybinds: [{ id: 'k', binding: [] }], whisperRooms: { k: ['r'] } };
    localStorage.setItem(BINDINGS_KEY, JSON.stringify({ state: { bindings: saved }, version: 2 }));
    const store = createBindingStore();
    expect(store.getState().bindings).toEqual(saved);
    store.getState().setWhisperRoom('k', 'r2', true);
    const written = JSON.parse(localStorage.getItem(BINDINGS_KEY)!);
    expect(written.version).toBe(2);
    expect(written.state).toEqual({ bindings: { ...saved, whisperRooms: { k: ['r', 'r2'] } } });
  });
});

describe('assigning', () => {
  it('a binding moves: push-to-talk loses it when a keybind captures it', () => {
    const b: Bindings = { ...defaultBindings(), whisperKeybinds: [{ id: 'k', binding: [{ type: 'key', code: 'KeyX' }] }] };
    const next = assignBinding(b, { kind: 'keybind', id: 'k' }, backquote);
    expect(next.ptt).toEqual([]);
    expect(next.whisperKeybinds).toEqual([{ id: 'k', binding: [backquote] }]);
  });

  it('the same key with other modifiers is another binding; the same binding is not added twice', () => {
    const b = defaultBindings();
    const withCtrl = assignBinding(b, { kind: 'ptt' }, { type: 'key', code: 'Backquote', modifiers: ['ctrl'] });
    expect(withCtrl.ptt).toHaveLength(2);
    expect(assignBinding(withCtrl, { kind: 'ptt' }, backquote).ptt).toEqual([{ type: 'key', code: 'Backquote', modifiers: ['ctrl'] }, backquote]);
  });

  it('deleting a keybind deletes its rooms', () => {
    const store = createBindingStore();
    const id = store.getState().addKeybind();
    store.getState().setWhisperRoom(id, 'r1', true);
    store.getState().removeKeybind(id);
    expect(store.getState().bindings.whisperKeybinds).toEqual([]);
    expect(store.getState().bindings.whisperRooms).toEqual({});
  });
});
