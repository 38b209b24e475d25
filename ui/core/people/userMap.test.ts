import { describe, expect, it } from 'vitest';
import { isUserId, ownEntry, restoreUserMap, withEntry, withoutEntry, USER_ID_MAX_LENGTH } from './userMap';

describe('user ids', () => {
  it.each([
    ['a service UUID', '3f2b8c1e-9a4d-4e6f-8b2a-1c5d7e9f0a3b', true],
    ['a short id', 'u1', true],
    ['digits only', '42', true],
    ['dots, colons and underscores', 'org:alpha_7.beta', true],
    ['the longest accepted', 'x'.repeat(USER_ID_MAX_LENGTH), true],
    ['one character too long', 'x'.repeat(USER_ID_MAX_LENGTH + 1), false],
    ['a flood id', 'a'.repeat(60_000), false],
    ['empty', '', false],
    ['a space', 'u 1', false],
    ['a slash', 'u/1', false],
    ['markup', '<img src=x>', false],
    ['a control character', 'u\u00001', false],
    ['a non-ASCII letter', 'piloto-ñ', false],
    ['the prototype accessor', '__proto__', false],
    ['a number', 42, false],
    ['null', null, false],
    ['an object', { id: 'u1' }, false],
  ])('%s', (_label, value, valid) => {
    expect(isUserId(value)).toBe(valid);
  });
});

describe('own-property reads', () => {
  it.each(['constructor', 'toString', 'valueOf', 'hasOwnProperty', 'isPrototypeOf', 'missing'])('%s is not found in a map without it', (id) => {
    expect(ownEntry<number>({ u1: 0.5 }, id)).toBeUndefined();
  });

  it('finds an entry stored under a name that Object.prototype also has', () => {
    expect(ownEntry(withEntry({}, 'constructor', 0.25), 'constructor')).toBe(0.25);
  });
});

describe('least recently set entries go first', () => {
  it.each([
    ['a new id beyond the limit drops the oldest', { a: 1, b: 2, c: 3 }, 'd', 4, ['b', 'c', 'd']],
    ['setting an existing id makes it the newest and drops nothing', { a: 1, b: 2, c: 3 }, 'a', 9, ['b', 'c', 'a']],
    ['under the limit nothing goes', { a: 1 }, 'b', 2, ['a', 'b']],
    ['a map already over the limit is brought down to it', { a: 1, b: 2, c: 3, d: 4 }, 'e', 5, ['c', 'd', 'e']],
  ])('%s', (_label, map: Record<string, number>, id, value, keys) => {
    const before = Object.entries(map);
    const next = withEntry(map, id, value, 3);
    expect(Object.keys(next)).toEqual(keys);
    expect(next[id]).toBe(value);
    expect(Object.entries(map)).toEqual(before); // the store's current map is not changed in place
  });

  it('removing an entry leaves the others in order', () => {
    expect(Object.keys(withoutEntry({ a: 1, b: 2, c: 3 }, 'b'))).toEqual(['a', 'c']);
  });
});

describe('restoring a saved map', () => {
  const number = (v: unknown) => (typeof v === 'number' ? Math.min(4, v) : undefined);

  it.each([
    ['nothing saved', undefined, {}, false],
    ['a clean map', { a: 1, b: 2 }, { a: 1, b: 2 }, false],
    ['not an object', 'junk', {}, true],
    ['an array', [1, 2], {}, true],
    ['a bad value', { a: 1, b: 'loud' }, { a: 1 }, true],
    ['a corrected value', { a: 9 }, { a: 4 }, true],
    ['an overlong id', { a: 1, ['z'.repeat(60_000)]: 1 }, { a: 1 }, true],
    ['a bad character in an id', { a: 1, 'b c': 1 }, { a: 1 }, true],
    ['more entries than the limit keeps the newest', { a: 1, b: 2, c: 3, d: 4 }, { b: 2, c: 3, d: 4 }, true],
  ])('%s', (_label, raw, map, changed) => {
    expect(restoreUserMap(raw, number, 3)).toEqual({ map, changed });
  });

  it('drops a saved "__proto__" key without touching the map\'s prototype', () => {
    const { map, changed } = restoreUserMap(JSON.parse('{"__proto__":{"polluted":1},"a":1}'), (v) => v, 3);
    expect(changed).toBe(true);
    expect(Object.getPrototypeOf(map)).toBe(Object.prototype);
    expect(Object.keys(map)).toEqual(['a']);
    expect((map as Record<string, unknown>).polluted).toBeUndefined();
  });
});
