// The saved per-user maps (volumes and notes) as the real stores keep them in web storage.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { USER_MAP_LIMIT } from './userMap';

interface MapStore {
  key: string;
  field: 'volumes' | 'notes';
  set(id: string): void;
  get(id: string): unknown;
  absent: unknown;
  map(): Record<string, unknown>;
  value: unknown;
}

// Each case loads the stores afresh, so what they read from web storage at start is under test.
async function volumes(): Promise<MapStore> {
  const { useUserVolumeStore, USER_VOLUMES_KEY } = await import('./userVolumeStore');
  return {
    key: USER_VOLUMES_KEY,
    field: 'volumes',
    set: (id) => useUserVolumeStore.getState().setVolume(id, 0.5),
    get: (id) => useUserVolumeStore.getState().getVolume(id),
    absent: 1,
    map: () => useUserVolumeStore.getState().volumes,
    value: 0.5,
  };
}
async function notes(): Promise<MapStore> {
  const { useUserNoteStore, USER_NOTES_KEY } = await import('./userNoteStore');
  return {
    key: USER_NOTES_KEY,
    field: 'notes',
    set: (id) => useUserNoteStore.getState().setNote(id, 'buen piloto'),
    get: (id) => useUserNoteStore.getState().getNote(id),
    absent: '',
    map: () => useUserNoteStore.getState().notes,
    value: 'buen piloto',
  };
}
const STORES = [['volumes', volumes] as const, ['notes', notes] as const];

const saved = (key: string) => JSON.parse(localStorage.getItem(key) ?? 'null');
const ids = (n: number, from = 0) => Array.from({ length: n }, (_, i) => `user-${from + i}`);

beforeEach(() => {
  localStorage.clear();
  vi.resetModules();
});
afterEach(() => vi.restoreAllMocks());

describe.each(STORES)('saved %s', (_name, load) => {
  it(`keep the ${USER_MAP_LIMIT} most recently set users, in memory and in storage`, async () => {
    const s = await load();
    for (const id of ids(USER_MAP_LIMIT)) s.set(id);
    s.set('user-0'); // set again: now the newest, so user-1 is the oldest
    for (const id of ids(2, USER_MAP_LIMIT)) s.set(id);
    const keys = Object.keys(s.map());
    expect(keys).toHaveLength(USER_MAP_LIMIT);
    expect(keys).not.toContain('user-1');
    expect(keys).not.toContain('user-2');
    expect(keys.slice(-3)).toEqual(['user-0', `user-${USER_MAP_LIMIT}`, `user-${USER_MAP_LIMIT + 1}`]);
    expect(s.get('user-1')).toBe(s.absent);
    expect(Object.keys(saved(s.key).state[s.field])).toEqual(keys);
  });

  it.each([
    ['a 60,000-character id', 'a'.repeat(60_000)],
    ['an empty id', ''],
    ['the prototype accessor', '__proto__'],
    ['an id with markup', '<b>x</b>'],
  ])('ignore %s and write nothing', async (_label, id) => {
    const s = await load();
    const write = vi.spyOn(Storage.prototype, 'setItem');
    s.set(id);
    expect(s.map()).toEqual({});
    expect(write).not.toHaveBeenCalled();
    expect(localStorage.getItem(s.key)).toBeNull();
  });

  it.each(['constructor', 'toString', 'hasOwnProperty'])('read nothing for "%s" until it is set', async (id) => {
    const s = await load();
    expect(s.get(id)).toBe(s.absent);
    s.set(id);
    expect(s.get(id)).toBe(s.value);
  });

  it('clean junk saved before: bad keys and values go, the newest entries stay, and storage is rewritten at once', async () => {
    const { key, field } = await load();
    const junk: Record<string, unknown> = {};
    for (let i = 0; i < 70; i++) junk[`${i}`.padStart(60_000, 'x')] = 1; // about what fits in web storage
    junk['bad id'] = 1;
    junk.wrongValue = { nested: true };
    for (const id of ids(USER_MAP_LIMIT + 100)) junk[id] = field === 'volumes' ? 0.5 : 'buen piloto';
    const text = JSON.stringify({ state: { [field]: junk }, version: 0 });
    expect(text.length).toBeGreaterThan(4_000_000);
    localStorage.setItem(key, text);

    vi.resetModules();
    const s = await (field === 'volumes' ? volumes() : notes());
    const expected = ids(USER_MAP_LIMIT, 100);
    expect(Object.keys(s.map())).toEqual(expected);
    expect(s.get('user-99')).toBe(s.absent);
    expect(s.get('user-100')).toBe(s.value);

    const record = saved(key);
    expect(record.version).toBe(0);
    expect(Object.keys(record.state[field])).toEqual(expected);
    expect(localStorage.getItem(key)!.length).toBeLessThan(20_000);
  });

  it('leave a clean saved map as it was written', async () => {
    const { key, field } = await load();
    localStorage.setItem(key, JSON.stringify({ state: { [field]: { u1: field === 'volumes' ? 2 : 'ok' } }, version: 0 }));
    vi.resetModules();
    const write = vi.spyOn(Storage.prototype, 'setItem');
    const s = await (field === 'volumes' ? volumes() : notes());
    expect(s.get('u1')).toBe(field === 'volumes' ? 2 : 'ok');
    expect(write).not.toHaveBeenCalled();
  });
});

it('a saved note longer than a note may be is cut when loaded', async () => {
  localStorage.setItem('zefra-user-notes', JSON.stringify({ state: { notes: { u1: 'n'.repeat(100_000) } }, version: 0 }));
  const s = await notes();
  expect(s.get('u1')).toBe('n'.repeat(500));
  expect(saved(s.key).state.notes.u1).toHaveLength(500);
});
