import { afterEach, describe, expect, it, vi } from 'vitest';
import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { mergeSaved, readSavedRecord, savedStorage } from './persist';

afterEach(() => {
  localStorage.clear();
  vi.restoreAllMocks();
});

describe('reading a saved record', () => {
  it.each([
    ['nothing saved', null, null],
    ['broken JSON', '{"state":', null],
    ['a number', '5', null],
    ['state missing', '{"version":2}', null],
    ['state not an object', '{"state":"x","version":2}', null],
    ['state an array', '{"state":[1,2],"version":2}', null],
    ['no version', '{"state":{"a":1}}', { state: { a: 1 }, version: undefined }],
    ['a version that is not a number', '{"state":{"a":1},"version":"3"}', { state: { a: 1 }, version: undefined }],
    ['a whole record', '{"state":{"a":1},"version":3}', { state: { a: 1 }, version: 3 }],
  ])('%s', (_label, raw, expected) => {
    if (raw !== null) localStorage.setItem('k', raw);
    expect(readSavedRecord('k')).toEqual(expected);
  });

  it('reads nothing when web storage refuses access', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    expect(readSavedRecord('k')).toBeNull();
  });
});

describe('a persisted store on this storage', () => {
  const make = (version: number, migrate = (s: unknown) => s as { n: number }) =>
    create<{ n: number; bump(): void }>()(
      persist((set) => ({ n: 1, bump: () => set((s) => ({ n: s.n + 1 })) }), {
        name: 'k',
        version,
        storage: savedStorage(),
        migrate,
        merge: mergeSaved,
      }),
    );

  it('writes { state, version } at every change and restores it', () => {
    const store = make(2);
    store.getState().bump();
    expect(localStorage.getItem('k')).toBe('{"state":{"n":2},"version":2}');
    expect(make(2).getState().n).toBe(2);
  });

  it('migrates an older version once and writes the result back', () => {
    localStorage.setItem('k', '{"state":{"count":7},"version":1}');
    const migrate = vi.fn((s: unknown) => ({ n: (s as { count: number }).count }));
    expect(make(2, migrate).getState().n).toBe(7);
    expect(migrate).toHaveBeenCalledWith({ count: 7 }, 1);
    expect(localStorage.getItem('k')).toBe('{"state":{"n":7},"version":2}');
  });

  it('starts from the defaults over unreadable data and leaves it until the next change', () => {
    localStorage.setItem('k', 'not json');
    const store = make(2);
    expect(store.getState().n).toBe(1);
    expect(localStorage.getItem('k')).toBe('not json');
  });

  it('never lets a saved field replace an action', () => {
    localStorage.setItem('k', '{"state":{"n":3,"bump":"x"},"version":2}');
    const store = make(2);
    store.getState().bump();
    expect(store.getState().n).toBe(4);
  });

  it('keeps working in memory when web storage refuses writes', () => {
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('quota');
    });
    const store = make(2);
    store.getState().bump();
    expect(store.getState().n).toBe(2);
  });
});
