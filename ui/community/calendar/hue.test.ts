import { describe, expect, it } from 'vitest';
import { barColours, nameHue } from './hue';

// The rule written out with exact integers: ×31 + code, wrapped to signed 32 bits, |h| mod 360.
function reference(name: string): number {
  let h = 0n;
  for (const ch of name) h = BigInt.asIntN(32, h * 31n + BigInt(ch.charCodeAt(0)));
  return Number((h < 0n ? -h : h) % 360n);
}

describe('the hue of a name', () => {
  it.each([
    ['', 0],
    ['A', 65],
    ['Ana', 92],
    ['Piloto 17', reference('Piloto 17')],
    ['Comandante Escuadrón Vanguardia', reference('Comandante Escuadrón Vanguardia')],
  ])('%j → %i', (name, hue) => expect(nameHue(name)).toBe(hue));

  it('a long name wraps like a signed 32-bit integer', () => {
    const name = 'zzzzzzzzzzzzzzzzzzzz';
    expect(nameHue(name)).toBe(reference(name));
    expect(nameHue(name)).toBeGreaterThanOrEqual(0);
  });

  it('border at 70 % and 60 %, fill at 65 % and 45 % with 55 % opacity', () => {
    expect(barColours('Ana')).toEqual({ border: 'hsl(92, 70%, 60%)', fill: 'hsla(92, 65%, 45%, 0.55)' });
  });
});
