import { existsSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { boardWidth, DEFAULT_MODEL_ID, defaultView, shipModel, SHIP_MODELS, shipPicturePath, shownView } from './shipCatalog';

const ships = join(__dirname, '..', '..', '..', 'assets', 'ships');
const drawings = join(__dirname, '..', '..', '..', 'scripts', 'ships');

describe('the ship catalogue', () => {
  it('holds the fourteen models, Polaris first and by default', () => {
    expect(SHIP_MODELS.map((m) => m.id)).toEqual([
      'polaris', 'perseus', 'apollo-medivac', 'idris-m', 'idris-p', 'javelin', 'hammerhead',
      'reclaimer', 'paladin', 'valkyrie', 'corsair', 'ironclad-assault', 'kraken', 'starlancer-tac',
    ]);
    expect(DEFAULT_MODEL_ID).toBe('polaris');
    expect(SHIP_MODELS.filter((m) => !m.views.includes('side')).map((m) => m.id)).toEqual(['apollo-medivac', 'valkyrie']);
  });

  it.each([
    ['polaris', 'top', '/ships/polaris-top.png'],
    ['polaris', 'side', '/ships/polaris-side.png'],
    ['starlancer-tac', 'side', '/ships/starlancer-tac-side.png'],
    ['valkyrie', 'top', '/ships/valkyrie-top.png'],
    ['valkyrie', 'side', null],
    ['apollo-medivac', 'side', null],
    ['polaris', 'front', null],
    ['carrack', 'top', null],
    ['constructor', 'top', null],
    ['__proto__', 'top', null],
    ['../../etc/passwd', 'top', null],
    ['', 'top', null],
    [null, 'top', null],
  ])('the picture of %s in view %s is %s', (id, view, path) => {
    expect(shipPicturePath(id, view)).toBe(path);
  });

  it.each([
    ['valkyrie', 'side', 'top'],
    ['valkyrie', null, 'top'],
    ['kraken', 'side', 'side'],
    ['kraken', 'top', 'top'],
    ['kraken', 'bogus', 'top'],
  ])('%s asked for view %s shows %s', (id, wanted, shown) => {
    expect(shownView(id, wanted)).toBe(shown);
  });

  it('defaults and widths: the first view, and 200 pixels without picture outside the catalogue', () => {
    expect([defaultView('polaris'), defaultView('valkyrie'), defaultView('carrack')]).toEqual(['top', 'top', 'top']);
    expect([boardWidth('polaris'), boardWidth('perseus'), boardWidth('paladin'), boardWidth('carrack'), boardWidth('toString')]).toEqual([480, 320, 180, 200, 200]);
    expect(shipModel('hasOwnProperty')).toBeUndefined();
  });

  it('every picture the catalogue lists is drawn and rendered, and no other', () => {
    const listed = SHIP_MODELS.flatMap((m) => m.views.map((v) => `${m.id}-${v}`)).sort();
    const rendered = readdirSync(ships).filter((f) => f.endsWith('.png')).map((f) => f.slice(0, -4)).sort();
    const drawn = readdirSync(drawings).filter((f) => f.endsWith('.svg')).map((f) => f.slice(0, -4)).sort();
    expect(rendered).toEqual(listed);
    expect(drawn).toEqual(listed);
    expect(existsSync(join(drawings, 'polaris-top.svg'))).toBe(true);
  });
});
