import { describe, expect, it } from 'vitest';
import { ship } from '../../community/fleet/testing';
import { boardWidth } from '../../community/fleet/shipCatalog';
import { crewSlotPosition, fleetCountText, findSquadrons, newShipPosition, pictureHeight, squadronFrame, squadronShipIds } from './fleet-geometry';

describe('crew slots around a card', () => {
  it.each([
    // i, n, card width -> x, y (radius max(80, width / 2 + 40), vertical squeeze 0.6, centre 60 below the top)
    [0, 4, 480, 240, -108],
    [1, 4, 480, 520, 60],
    [2, 4, 480, 240, 228],
    [3, 4, 480, -40, 60],
    [1, 4, 60, 110, 60], // radius floor of 80
    [1, 4, 100, 140, 60], // 100 / 2 + 40 = 90
    [1, 3, 320, 333.205, 120],
    [0, 1, 180, 90, -18],
  ])('slot %i of %i on a %i-pixel card is at (%f, %f)', (i, n, width, x, y) => {
    const p = crewSlotPosition(i, n, width);
    expect(p.x).toBeCloseTo(x, 2);
    expect(p.y).toBeCloseTo(y, 2);
  });
});

describe('squadrons', () => {
  it.each([
    ['no ship bound', [ship('a'), ship('b')], []],
    ['one ship bound to a room is not a squadron', [ship('a', { room_id: 'r1' }), ship('b')], []],
    ['two ships bound to the same room are one', [ship('a', { room_id: 'r1' }), ship('b', { room_id: 'r1' }), ship('c', { room_id: 'r2' })], [['r1', ['a', 'b']]]],
    ['each shared room is one', [ship('a', { room_id: 'r2' }), ship('b', { room_id: 'r1' }), ship('c', { room_id: 'r2' }), ship('d', { room_id: 'r1' }), ship('e', { room_id: 'r1' })], [['r2', ['a', 'c']], ['r1', ['b', 'd', 'e']]]],
  ])('%s', (_label, ships, expected) => {
    const found = findSquadrons(ships);
    expect(found.map((q) => [q.roomId, q.ships.map((s) => s.id)])).toEqual(expected);
    expect([...squadronShipIds(found)].sort()).toEqual(expected.flatMap(([, list]) => list as string[]).sort());
  });

  it('the frame runs from the smallest corner less 16 and 30 to the farthest edge plus 16 and the lowest top plus 156', () => {
    const a = ship('a', { ship_id: 'polaris', pos_x: 100, pos_y: 100 }); // 480 wide
    const b = ship('b', { ship_id: 'paladin', pos_x: 700, pos_y: 50 }); // 180 wide
    const c = ship('c', { ship_id: 'unknown', pos_x: 150, pos_y: 400 }); // 200 wide
    expect(squadronFrame([a, b], (s) => boardWidth(s.ship_id))).toEqual({ left: 84, top: 20, right: 896, bottom: 256 });
    // The widest reach is not always the farthest left edge: a wide card further left can reach farther.
    expect(squadronFrame([ship('w', { ship_id: 'kraken', pos_x: 300, pos_y: 0 }), ship('n', { ship_id: 'paladin', pos_x: 500, pos_y: 0 })], (s) => boardWidth(s.ship_id)).right).toBe(796);
    expect(squadronFrame([a, c], (s) => boardWidth(s.ship_id))).toEqual({ left: 84, top: 70, right: 596, bottom: 556 });
  });
});

describe('the header and the cards', () => {
  it.each([
    [0, 0, '0 naves'],
    [1, 0, '1 nave'],
    [2, 1, '2 naves · 1 escuadrón'],
    [5, 2, '5 naves · 2 escuadrones'],
  ])('%i ships and %i squadrons read "%s"', (ships, squadrons, text) => {
    expect(fleetCountText(ships, squadrons)).toBe(text);
  });

  it.each([
    [0, { posX: 60, posY: 60 }],
    [0.5, { posX: 160, posY: 160 }],
    [0.9999999, { posX: 260, posY: 260 }],
  ])('a new ship with random %f lands at %j', (r, pos) => {
    expect(newShipPosition(() => r)).toEqual(pos);
  });

  it.each([
    [480, 'top', 192],
    [480, 'side', 120],
    [180, 'side', 60], // 45 is below the floor
    [200, 'top', 80],
  ] as const)('a %i-pixel %s picture is %i high', (width, view, height) => {
    expect(pictureHeight(width, view)).toBe(height);
  });
});
