import { describe, expect, it } from 'vitest';
import { defaultBindings, type Binding, type Bindings, type Modifier } from '../bindings/binding';
import { TransmitTriggers } from './triggers';

function setup(overrides: Partial<Bindings> = {}, opts: { isMuted?: boolean; focus?: boolean } = {}) {
  const bindings: Bindings = { ...defaultBindings(), ...overrides };
  const log: string[] = [];
  const state = { isMuted: opts.isMuted ?? false, pttHeld: false, whisperAll: null as string[] | null, capture: false, focus: opts.focus ?? true };
  const t = new TransmitTriggers({
    bindings: () => bindings,
    captureActive: () => state.capture,
    pageHasFocus: () => state.focus,
    otherRooms: () => ['r2', 'r3', 'r4'],
    isMuted: () => state.isMuted,
    pttHeld: () => state.pttHeld,
    setPttHeld: (h) => {
      state.pttHeld = h;
      log.push(h ? 'held' : 'free');
    },
    whisperActive: () => state.whisperAll !== null,
    startWhisperAll: (rooms) => {
      if (state.whisperAll) return; // the store ignores a start while a set is active
      state.whisperAll = rooms;
      log.push(`whisper ${rooms.join(',')}`);
    },
    stopWhisperAll: () => {
      if (!state.whisperAll) return;
      state.whisperAll = null;
      log.push('whisper stop');
    },
    pressCue: () => log.push('press cue'),
    releaseCue: () => log.push('release cue'),
  });
  const down = (code: string, modifiers: Modifier[] = [], extra: { repeat?: boolean; editable?: boolean } = {}) =>
    t.keyDown({ code, modifiers, repeat: !!extra.repeat, editable: !!extra.editable });
  return { t, log, state, down };
}

const key = (code: string, modifiers?: Modifier[]): Binding => (modifiers ? { type: 'key', code, modifiers } : { type: 'key', code });

describe('push-to-talk from the window', () => {
  it('an auto-repeating key gives one press cue and one release cue, and the default action is suppressed', () => {
    const { t, log, down } = setup();
    expect(down('Backquote')).toBe(true);
    expect(down('Backquote', [], { repeat: true })).toBe(false);
    expect(t.keyUp('Backquote')).toBe(true);
    expect(log).toEqual(['held', 'press cue', 'free', 'release cue']);
  });

  it.each<[string, Binding[], Modifier[], boolean]>([
    ['ctrl binding, key alone', [key('Backquote', ['ctrl'])], [], false],
    ['ctrl binding, ctrl held', [key('Backquote', ['ctrl'])], ['ctrl'], true],
    ['plain binding, ctrl held', [key('Backquote')], ['ctrl'], false],
  ])('%s → transmits: %s', (_, ptt, mods, fires) => {
    const { state, down } = setup({ ptt });
    down('Backquote', mods);
    expect(state.pttHeld).toBe(fires);
  });

  it('typing in a text field does not transmit; release is by code, whatever modifiers are held', () => {
    const { t, state, down } = setup();
    expect(down('Backquote', [], { editable: true })).toBe(false);
    expect(state.pttHeld).toBe(false);
    down('Backquote');
    t.keyUp('Backquote');
    expect(state.pttHeld).toBe(false);
  });

  it('mouse: the primary button and buttons above 8 are ignored; the push-to-talk button holds until its release', () => {
    const { t, state, log } = setup({ ptt: [{ type: 'mouse', button: 0 }, { type: 'mouse', button: 3 }] });
    t.mouseDown(0, false);
    expect(state.pttHeld).toBe(false);
    t.mouseDown(3, false);
    t.mouseUp(2);
    expect(state.pttHeld).toBe(true);
    t.mouseUp(3);
    expect(log).toEqual(['held', 'press cue', 'free', 'release cue']);
  });

  it('nothing acts while a binding is being captured', () => {
    const { t, state, down } = setup({ whisperAll: [key('KeyF')] });
    state.capture = true;
    down('Backquote');
    down('KeyF');
    t.mouseDown(2, false);
    t.gamepadFrame([[false]]);
    t.gamepadFrame([[true]]);
    expect(state.pttHeld).toBe(false);
    expect(state.whisperAll).toBeNull();
  });

  it('losing the focus lets go without cues', () => {
    const { t, state, log, down } = setup();
    down('Backquote');
    t.windowBlur();
    expect(state.pttHeld).toBe(false);
    t.keyUp('Backquote');
    expect(log).toEqual(['held', 'press cue', 'free']);
  });
});

describe('gamepads', () => {
  it('a button held when polling starts does nothing until it has been released once', () => {
    const { t, state, log } = setup({ ptt: [{ type: 'gamepad', button: 1 }] });
    t.gamepadFrame([[false, true]]);
    t.gamepadFrame([[false, true]]);
    expect(state.pttHeld).toBe(false);
    t.gamepadFrame([[false, false]]);
    expect(log).toEqual([]);
    t.gamepadFrame([[false, true]]);
    expect(state.pttHeld).toBe(true);
    t.gamepadFrame([[false, false]]);
    expect(log).toEqual(['held', 'press cue', 'free', 'release cue']);
  });

  it('bindings compare the button index on any pad', () => {
    const { t, state } = setup({ ptt: [{ type: 'gamepad', button: 0 }] });
    t.gamepadFrame([null, [false]]);
    t.gamepadFrame([null, [true]]);
    expect(state.pttHeld).toBe(true);
  });
});

describe('global events from the host', () => {
  it('are ignored while the page has the focus', () => {
    const { t, state } = setup({}, { focus: true });
    t.globalKey('Backquote', true);
    expect(state.pttHeld).toBe(false);
  });

  it('modifiers only change what is held; repeats are dropped; a release of a code not held is ignored', () => {
    const { t, state, log } = setup({ ptt: [key('KeyV', ['ctrl'])] }, { focus: false });
    t.globalKey('KeyV', true);
    t.globalKey('KeyV', false);
    expect(state.pttHeld).toBe(false);
    t.globalKey('ControlLeft', true);
    t.globalKey('KeyV', true);
    t.globalKey('KeyV', true);
    t.globalKey('ControlLeft', false);
    t.globalKey('KeyB', false);
    expect(state.pttHeld).toBe(true);
    t.globalKey('KeyV', false);
    expect(log).toEqual(['held', 'press cue', 'free', 'release cue']);
  });

  it('a global mouse button holds push-to-talk', () => {
    const { t, state } = setup({ ptt: [{ type: 'mouse', button: 3 }] }, { focus: false });
    t.globalMouse(3, true);
    expect(state.pttHeld).toBe(true);
    t.globalMouse(3, false);
    expect(state.pttHeld).toBe(false);
  });

  it('the window regaining the focus releases a global push-to-talk without a release cue', () => {
    const { t, state, log } = setup({}, { focus: false });
    t.globalKey('Backquote', true);
    state.focus = true;
    t.windowFocus();
    expect(state.pttHeld).toBe(false);
    t.globalKey('Backquote', false);
    expect(log).toEqual(['held', 'press cue', 'free']);
  });

  it('a key still held when the focus comes back acts in the window only after the host saw it let go', () => {
    const { t, state, log, down } = setup({}, { focus: false });
    t.globalKey('Backquote', true);
    state.focus = true;
    t.windowFocus();
    // The system's auto-repeat reaches the window as fresh releases and presses.
    expect(t.keyUp('Backquote')).toBe(false);
    expect(down('Backquote')).toBe(false);
    expect(log).toEqual(['held', 'press cue', 'free']);
    t.globalKey('Backquote', false); // the real release, reported while the page has the focus
    expect(down('Backquote')).toBe(true);
    expect(state.pttHeld).toBe(true);
  });
});

describe('whisper triggers', () => {
  const kb = (id: string, b: Binding) => ({ id, binding: [b] });

  it('a whisper key in push-to-talk mode opens the microphone without cues and closes it on release', () => {
    const { t, state, log, down } = setup({ whisperKeybinds: [kb('a', key('KeyF'))], whisperRooms: { a: ['r3', 'x9'] } });
    down('KeyF');
    expect(state).toMatchObject({ pttHeld: true, whisperAll: ['r3'] });
    t.keyUp('KeyF');
    expect(log).toEqual(['held', 'whisper r3', 'whisper stop', 'free']);
  });

  it('in open-microphone mode a whisper does not touch push-to-talk', () => {
    const { t, log, down } = setup({ whisperAll: [key('KeyG')] }, { isMuted: true });
    down('KeyG');
    t.keyUp('KeyG');
    expect(log).toEqual(['whisper r2,r3,r4', 'whisper stop']);
  });

  it('a second key switches to its rooms, and releasing it goes back to the first', () => {
    const { t, state, down } = setup({ whisperKeybinds: [kb('a', key('KeyF')), kb('b', key('KeyH'))], whisperRooms: { a: ['r2'], b: ['r4', 'r3'] } });
    down('KeyF');
    down('KeyH');
    expect(state.whisperAll).toEqual(['r3', 'r4']);
    t.keyUp('KeyH');
    expect(state).toMatchObject({ whisperAll: ['r2'], pttHeld: true });
    t.keyUp('KeyF');
    expect(state).toMatchObject({ whisperAll: null, pttHeld: false });
  });

  it('a keybind whose rooms are all elsewhere does nothing; "whisper to all" wins over a keybind', () => {
    const a = setup({ whisperKeybinds: [kb('a', key('KeyF'))], whisperRooms: { a: ['other-channel-room'] } });
    a.down('KeyF');
    expect(a.log).toEqual([]);
    const b = setup({ whisperAll: [{ type: 'mouse', button: 4 }], whisperKeybinds: [kb('a', { type: 'mouse', button: 4 })], whisperRooms: { a: ['r2'] } });
    b.t.mouseDown(4, false);
    expect(b.state.whisperAll).toEqual(['r2', 'r3', 'r4']);
  });

  it('push-to-talk held by the user stays held when the whisper ends', () => {
    const { t, state, down } = setup({ whisperAll: [key('KeyG')] });
    down('Backquote');
    down('KeyG');
    t.keyUp('KeyG');
    expect(state.pttHeld).toBe(true);
  });

  it('focus: losing it stops window whispers; regaining it stops global ones', () => {
    const w = setup({ whisperAll: [key('KeyG')] });
    w.down('KeyG');
    w.t.windowBlur();
    expect(w.state).toMatchObject({ whisperAll: null, pttHeld: false });
    w.t.keyUp('KeyG');
    expect(w.log).toEqual(['held', 'whisper r2,r3,r4', 'free', 'whisper stop']);

    const g = setup({ whisperAll: [key('KeyG')] }, { focus: false });
    g.t.globalKey('KeyG', true);
    expect(g.state.whisperAll).toEqual(['r2', 'r3', 'r4']);
    g.state.focus = true;
    g.t.windowFocus();
    expect(g.state).toMatchObject({ whisperAll: null, pttHeld: false });
  });
});
