import { describe, expect, it } from 'vitest';
import type { Member } from '../../core/api/types';
import { fitBarPosition, gainOfPercent, memberTooltip, nameHue, namesInVoice, orderMembers, volumePercent } from './members';
import { memberMenuPosition } from './MemberMenu';

const m = (username: string): Member => ({ id: `id-${username}`, username, avatarUrl: null, role: 'member' });

describe('members bar rules', () => {
  it('orders the user first, then members in voice, then known statuses, then by name', () => {
    const members = ['zed', 'amy', 'bob', 'cat', 'me', 'dan'].map(m);
    const inVoice = namesInVoice({ r1: { members: [{ username: 'dan' }] }, r2: { members: [{ username: 'zed' }] } });
    const order = orderMembers(members, 'me', inVoice, { bob: 'afk', cat: 'offline', amy: 'online' });
    expect(order.map((x) => x.username)).toEqual(['me', 'dan', 'zed', 'amy', 'bob', 'cat']);
  });

  it.each([
    ['', 0],
    ['a', 97],
    ['ab', (97 * 31 + 98) % 360],
  ])('the hue of %j is %d', (name, hue) => expect(nameHue(name)).toBe(hue));

  it('the hue wraps as an unsigned 32-bit number', () => {
    const name = 'piloto_artillero_jefe_de_escuadra';
    let h = 0n;
    for (const ch of name) h = (h * 31n + BigInt(ch.charCodeAt(0))) % 2n ** 32n;
    expect(nameHue(name)).toBe(Number(h % 360n));
  });

  it.each([
    [true, 'afk', 'ana\nEn sala de voz\nClick derecho: opciones'],
    [false, 'offline', 'ana\nDesconectado\nClick derecho: opciones'],
    [false, 'dnd', 'ana\nNo molestar\nClick derecho: opciones'],
  ] as const)('tooltip in voice %s with %s', (voice, status, text) => expect(memberTooltip('ana', voice, status)).toBe(text));

  it.each([
    [{ x: 1000, y: 100 }, { x: 1000, y: 100 }],
    [{ x: 1261, y: 100 }, null],
    [{ x: 100, y: 761 }, null],
    [{ x: -1, y: 100 }, null],
    [{ x: 1230, y: 700 }, { x: 1230, y: 600 }],
    [{ x: 1239, y: 100 }, { x: 1234, y: 100 }],
  ])('a saved position %j in 1280×800 becomes %j', (pos, fitted) =>
    expect(fitBarPosition(pos, { width: 40, height: 194 }, { width: 1280, height: 800 })).toEqual(fitted));

  it('volume shows as the square root of the gain, in percent', () => {
    expect([volumePercent(1), volumePercent(0.25), volumePercent(2.25), volumePercent(0)]).toEqual([100, 50, 150, 0]);
    expect(gainOfPercent(volumePercent(0.49) - 10)).toBeCloseTo(0.36, 9);
  });

  it('the member menu stays 8 px inside the window; the own one is shorter', () => {
    expect(memberMenuPosition({ x: 1200, y: 700 }, false, { width: 1280, height: 800 })).toEqual({ left: 1032, top: 432 });
    expect(memberMenuPosition({ x: 1200, y: 700 }, true, { width: 1280, height: 800 })).toEqual({ left: 1032, top: 642 });
    expect(memberMenuPosition({ x: 2, y: 2 }, false, { width: 1280, height: 800 })).toEqual({ left: 8, top: 8 });
  });
});
