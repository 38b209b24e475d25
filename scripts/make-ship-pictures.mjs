#!/usr/bin/env node
// Renders the ship silhouettes of scripts/ships/ into the PNGs the boards show,
// assets/ships/<id>-top.png and <id>-side.png, each twice its model's board width, on a
// transparent background. The PNGs are committed; run this again only after changing a drawing.
// The models, their views and widths are read from the interface's catalogue, so a drawing
// missing for a listed view, or one for a view the catalogue does not list, stops the run.
import { readdirSync, readFileSync, rmSync, statSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const sharp = createRequire(join(root, 'service', 'package.json'))('sharp');
const src = join(root, 'scripts', 'ships');
const out = join(root, 'assets', 'ships');

/** `model('polaris', 'Polaris', 'RSI', true, 480)` rows of the catalogue: id, side view or not, board width. */
function catalogueModels(text) {
  const rows = [...text.matchAll(/model\('([a-z0-9-]+)',\s*'[^']*',\s*'[^']*',\s*(true|false),\s*(\d+)\)/g)];
  return rows.map((m) => ({ id: m[1], views: m[2] === 'true' ? ['top', 'side'] : ['top'], width: Number(m[3]) }));
}

const models = catalogueModels(readFileSync(join(root, 'ui', 'community', 'fleet', 'shipCatalog.ts'), 'utf8'));
if (models.length === 0) throw new Error('no models found in the ship catalogue');

const wanted = new Map(models.flatMap((m) => m.views.map((v) => [`${m.id}-${v}`, m.width * 2])));
const drawn = readdirSync(src).filter((f) => f.endsWith('.svg')).map((f) => f.slice(0, -4));
const missing = [...wanted.keys()].filter((name) => !drawn.includes(name));
const extra = drawn.filter((name) => !wanted.has(name));
if (missing.length || extra.length) {
  throw new Error(`ship drawings do not match the catalogue: missing ${missing.join(', ') || 'none'}; not listed ${extra.join(', ') || 'none'}`);
}

// Old pictures of views that are gone would still be served.
for (const f of readdirSync(out)) {
  if (f.endsWith('.png') && !wanted.has(f.slice(0, -4))) rmSync(join(out, f));
}

let total = 0;
for (const [name, width] of wanted) {
  const svg = readFileSync(join(src, `${name}.svg`));
  // A density well above 72 dpi so the drawing is rasterised large and then scaled down smoothly.
  await sharp(svg, { density: 300 })
    .resize({ width })
    .png({ compressionLevel: 9, palette: true, quality: 90, effort: 10 })
    .toFile(join(out, `${name}.png`));
  const size = statSync(join(out, `${name}.png`)).size;
  total += size;
  console.log(`${name}.png ${width} px wide, ${size} bytes`);
}
console.log(`${wanted.size} pictures, ${total} bytes`);
