import { describe, expect, it } from 'vitest';
import { envelopeText, errorText, parseEnvelope } from './protocol';

describe('companion envelope', () => {
  it.each([
    ['{"v":1,"t":"mute.toggle","d":{}}', { v: 1, t: 'mute.toggle', d: {} }],
    ['{"v":1,"t":"x","d":{"a":1},"id":7}', { v: 1, t: 'x', d: { a: 1 }, id: 7 }],
    ['{"v":1,"t":"x","d":{},"id":null}', { v: 1, t: 'x', d: {}, id: null }],
  ])('reads %s', (text, envelope) => {
    expect(parseEnvelope(text)).toEqual(envelope);
  });

  it.each([
    ['not json', 'not json'],
    ['an array', '[1]'],
    ['null', 'null'],
    ['a string', '"x"'],
    ['version 2', '{"v":2,"t":"mute.toggle","d":{}}'],
    ['version as text', '{"v":"1","t":"mute.toggle","d":{}}'],
    ['no type', '{"v":1,"d":{}}'],
    ['type not text', '{"v":1,"t":5,"d":{}}'],
    ['data null', '{"v":1,"t":"x","d":null}'],
    ['data missing', '{"v":1,"t":"x"}'],
    ['data a list', '{"v":1,"t":"x","d":[]}'],
    ['data text', '{"v":1,"t":"x","d":"{}"}'],
  ])('ignores %s', (_name, text) => {
    expect(parseEnvelope(text)).toBeNull();
  });

  it('ignores what is not text at all', () => {
    expect(parseEnvelope({ v: 1, t: 'x', d: {} })).toBeNull();
    expect(parseEnvelope(undefined)).toBeNull();
  });

  it('never throws and accepts only well-formed version 1 objects on random input', () => {
    // Deterministic pseudo-random texts built from the protocol's own pieces and noise.
    let seed = 12345;
    const rand = (n: number) => ((seed = (seed * 1103515245 + 12345) % 2 ** 31) % n);
    const pieces = ['{', '}', '[', ']', '"v"', '"t"', '"d"', '"id"', ':', ',', '1', '2', 'null', '"x"', '{}', 'true', '\\u0000', '"', ' ', '-0', '1e400'];
    for (let i = 0; i < 5000; i++) {
      const text = Array.from({ length: rand(14) }, () => pieces[rand(pieces.length)]).join('');
      const parsed = parseEnvelope(text);
      if (parsed) {
        const raw = JSON.parse(text);
        expect(raw.v).toBe(1);
        expect(typeof parsed.t).toBe('string');
        expect(parsed.d !== null && typeof parsed.d === 'object' && !Array.isArray(parsed.d)).toBe(true);
      }
    }
  });

  it('writes messages and errors, with "refId" only when the request had an "id"', () => {
    expect(JSON.parse(envelopeText('welcome', { bridgeVersion: 1 }))).toEqual({ v: 1, t: 'welcome', d: { bridgeVersion: 1 } });
    expect(JSON.parse(errorText('unsupported', 'm', { id: 'a' }))).toEqual({ v: 1, t: 'error', d: { code: 'unsupported', message: 'm', refId: 'a' } });
    expect(JSON.parse(errorText('unsupported', 'm', { id: null })).d.refId).toBeNull();
    expect(JSON.parse(errorText('unsupported', 'm', {})).d).not.toHaveProperty('refId');
  });
});
