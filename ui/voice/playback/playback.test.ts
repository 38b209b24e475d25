import { beforeEach, describe, expect, it, vi } from 'vitest';

describe('per-user volumes and notes', () => {
  beforeEach(() => {
    localStorage.clear();
    vi.resetModules();
  });

  it('clamps volumes to 0..4, defaults to 1 and survives a restart', async () => {
    const { useUserVolumeStore, USER_VOLUMES_KEY } = await import('../../core/people/userVolumeStore');
    const s = useUserVolumeStore.getState();
    expect(s.getVolume('u1')).toBe(1);
    const cases: Array<[number, number]> = [[0.25, 0.25], [4, 4], [9, 4], [-1, 0], [NaN, 1]];
    for (const [given, stored] of cases) {
      s.setVolume('u1', given);
      expect(useUserVolumeStore.getState().getVolume('u1')).toBe(stored);
    }
    s.setVolume('u2', 2);
    expect(JSON.parse(localStorage.getItem(USER_VOLUMES_KEY)!)).toEqual({ state: { volumes: { u1: 1, u2: 2 } }, version: 0 });
    vi.resetModules();
    const again = await import('../../core/people/userVolumeStore');
    expect(again.useUserVolumeStore.getState().getVolume('u2')).toBe(2);
  });

  it('cuts notes to 500 characters and deletes blank ones', async () => {
    const { useUserNoteStore, USER_NOTES_KEY } = await import('../../core/people/userNoteStore');
    const s = useUserNoteStore.getState();
    expect(s.getNote('u1')).toBe('');
    s.setNote('u1', '😀'.repeat(600));
    expect(Array.from(useUserNoteStore.getState().getNote('u1'))).toHaveLength(500);
    s.setNote('u1', 'piloto de Hornet');
    expect(useUserNoteStore.getState().getNote('u1')).toBe('piloto de Hornet');
    s.setNote('u1', '   \n ');
    expect(useUserNoteStore.getState().notes).toEqual({});
    expect(JSON.parse(localStorage.getItem(USER_NOTES_KEY)!)).toEqual({ state: { notes: {} }, version: 0 });
  });
});

describe('voice gain rule', () => {
  it('is output volume × user volume, capped at 1, and 0 while deafened', async () => {
    const { computeVoiceGain } = await import('./playback');
    const cases: Array<[boolean, number, number, number]> = [
      [false, 1, 1, 1],
      [false, 0.5, 2, 1],
      [false, 1, 2, 1],
      [false, 0.5, 0.25, 0.125],
      [false, 0.8, 0, 0],
      [true, 1, 1, 0],
      [true, 0.5, 4, 0],
    ];
    for (const [deafened, output, user, gain] of cases) expect(computeVoiceGain(deafened, output, user)).toBe(gain);
  });
});

describe('restoring saved volumes and notes', () => {
  beforeEach(() => {
    localStorage.clear();
    vi.resetModules();
  });

  it('takes only numbers for volumes, clamped, and only non-blank texts for notes', async () => {
    localStorage.setItem('zefra-user-volumes', JSON.stringify({ state: { volumes: { a: 9, b: 'loud', c: 0.5, d: null } }, version: 0 }));
    localStorage.setItem('zefra-user-notes', JSON.stringify({ state: { notes: { a: 'ok', b: '  ', c: 3 } }, version: 0 }));
    const { useUserVolumeStore } = await import('../../core/people/userVolumeStore');
    const { useUserNoteStore } = await import('../../core/people/userNoteStore');
    expect(useUserVolumeStore.getState().volumes).toEqual({ a: 4, c: 0.5 });
    expect(useUserNoteStore.getState().notes).toEqual({ a: 'ok' });
  });
});
