import { describe, expect, it } from 'vitest';
import { overlayZoom, parseStoredSize, quietPill, showsPanel, visibleMembers } from './overlay-view-model';
import { EMPTY_OVERLAY_STATE, type OverlayConfig, type OverlayState } from './overlay-state';

const config = (mode: OverlayConfig['mode']): OverlayConfig => ({ mode, opacity: 0.85, lockShortcut: 'CommandOrControl+Shift+L' });
const member = (userId: string, speaking: boolean) => ({ userId, username: userId, avatarUrl: null, speaking });
const inRoom = (members: OverlayState['members'], extra: Partial<OverlayState> = {}): OverlayState => ({
  ...EMPTY_OVERLAY_STATE, inRoom: true, roomName: 'Puente', members, ...extra,
});

describe('overlay view', () => {
  it.each([
    [220, 1],
    [440, 2],
    [330, 1.5],
    [60, 0.5],
    [2000, 4],
  ])('zoom at %i px wide is %d', (width, zoom) => {
    expect(overlayZoom(width)).toBe(zoom);
  });

  it('mode "speaking" shows only who speaks', () => {
    const s = inRoom([member('a', true), member('b', false)]);
    expect(visibleMembers(s, config('speaking')).map((m) => m.userId)).toEqual(['a']);
    expect(visibleMembers(s, config('all')).map((m) => m.userId)).toEqual(['a', 'b']);
  });

  it.each([
    ['speaking, locked, nobody speaks', inRoom([member('a', false)]), 'speaking', true, false],
    ['speaking, unlocked, nobody speaks', inRoom([member('a', false)]), 'speaking', false, true],
    ['speaking, locked, someone speaks', inRoom([member('a', true)]), 'speaking', true, true],
    ['speaking, locked, a whisper comes in', inRoom([], { whisper: { fromUsername: 'Ana' } }), 'speaking', true, true],
    ['speaking, locked, whispering out', inRoom([], { outgoingWhisper: 'otra sala' }), 'speaking', true, true],
    ['all, locked, out of a room', EMPTY_OVERLAY_STATE, 'all', true, true],
  ] as const)('%s: panel shown is %s', (_name, state, mode, locked, shown) => {
    expect(showsPanel(state, config(mode), locked)).toBe(shown);
  });

  it('says "sin sala" out of a room, "silencio" in a quiet one, nothing when someone shows', () => {
    expect(quietPill(EMPTY_OVERLAY_STATE, config('all'))).toBe('sin sala');
    expect(quietPill(inRoom([member('a', false)]), config('speaking'))).toBe('silencio');
    expect(quietPill(inRoom([member('a', false)]), config('all'))).toBeNull();
    expect(quietPill(inRoom([], { outgoingWhisper: 'Hangar' }), config('all'))).toBeNull();
  });

  it.each([
    ['{"w":440,"h":300}', { w: 440, h: 300 }],
    ['{"w":0,"h":300}', null],
    ['{"w":"440","h":300}', null],
    ['{"w":440}', null],
    ['not json', null],
    ['null', null],
    [null, null],
  ])('stored size %s reads as %j', (text, size) => {
    expect(parseStoredSize(text)).toEqual(size);
  });
});
