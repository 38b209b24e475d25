import { describe, expect, it } from 'vitest';
import { isSimpleRelativePath, manifestProblemsText, MSG, validateManifest } from './manifest';

const base = {
  id: 'tech.zefra.sc-fleet',
  name: 'Flota',
  version: '1.0.0',
  apiVersion: 1,
  entry: 'index.html',
  surfaces: ['canvas'],
};

function problemsOf(patch: Record<string, unknown>): string[] {
  const r = validateManifest({ ...base, ...patch });
  return r.ok ? [] : r.problems;
}

describe('validateManifest', () => {
  it('fills empty permissions and allow-list and drops unknown keys', () => {
    const r = validateManifest({ ...base, tier: 'official', extra: { a: 1 } });
    expect(r).toEqual({ ok: true, manifest: { ...base, permissions: [], netAllowlist: [] } });
  });

  it('keeps every optional field it accepts', () => {
    const full = {
      ...base,
      minZefraVersion: '0.9.1-beta.2',
      author: 'Zefra',
      description: 'x'.repeat(300),
      icon: 'img/icon.svg',
      defaultSize: { width: 220, height: 1200 },
      permissions: ['storage', 'net:fetch', 'storage'],
      netAllowlist: ['*.Example.com', 'api.local-host.dev'],
    };
    const r = validateManifest(full);
    expect(r).toEqual({ ok: true, manifest: { ...full, permissions: ['storage', 'net:fetch'] } });
  });

  it.each<[string, Record<string, unknown>, string[]]>([
    ['an id with one group', { id: 'zefra' }, [`id: ${MSG.id}`]],
    ['an id in upper case', { id: 'Tech.zefra.x' }, [`id: ${MSG.id}`]],
    ['a hyphen in the first group', { id: 'te-ch.zefra' }, [`id: ${MSG.id}`]],
    ['a double hyphen', { id: 'tech.sc--fleet' }, [`id: ${MSG.id}`]],
    ['a trailing hyphen', { id: 'tech.fleet-' }, [`id: ${MSG.id}`]],
    ['a missing id', { id: undefined }, [`id: ${MSG.id}`]],
    ['an empty name', { name: '' }, ['name: name no puede estar vacío']],
    ['a 61-character name', { name: 'n'.repeat(61) }, ['name: name supera 60 caracteres']],
    ['a two-part version', { version: '1.0' }, ['version: version debe ser semver (ej: 1.0.0)']],
    ['a version with a bad suffix', { version: '1.0.0-beta_1' }, ['version: version debe ser semver (ej: 1.0.0)']],
    ['apiVersion 2', { apiVersion: 2 }, ['apiVersion: apiVersion incompatible: este host implementa la versión 1 del Bridge']],
    ['apiVersion as text', { apiVersion: '1' }, [`apiVersion: ${MSG.apiVersion}`]],
    ['a bad minZefraVersion', { minZefraVersion: 'latest' }, ['minZefraVersion: minZefraVersion debe ser semver']],
    ['an 81-character author', { author: 'a'.repeat(81) }, ['author: author supera 80 caracteres']],
    ['a 301-character description', { description: 'd'.repeat(301) }, ['description: description supera 300 caracteres']],
    ['a numeric author', { author: 5 }, ['author: author debe ser texto (llegó number)']],
    ['width 219', { defaultSize: { width: 219, height: 400 } }, ['defaultSize.width: width mínimo: 220']],
    ['width 1601', { defaultSize: { width: 1601, height: 400 } }, ['defaultSize.width: width máximo: 1600']],
    ['height 159', { defaultSize: { width: 400, height: 159 } }, ['defaultSize.height: height mínimo: 160']],
    ['height 1201', { defaultSize: { width: 400, height: 1201 } }, ['defaultSize.height: height máximo: 1200']],
    ['a fractional width', { defaultSize: { width: 300.5, height: 400 } }, ['defaultSize.width: width debe ser un número entero']],
    ['an empty entry', { entry: '' }, ['entry: entry es obligatorio (ej: index.html)']],
    ['a missing entry', { entry: undefined }, ['entry: entry es obligatorio (ej: index.html)']],
    ['an empty surface list', { surfaces: [] }, ['surfaces: surfaces no puede estar vacío']],
    ['another surface', { surfaces: ['canvas', 'overlay'] }, ["surfaces.1: la única superficie soportada en v1 es 'canvas'"]],
    ['an unknown permission', { permissions: ['storage', 'voice:write'] }, [`permissions.1: ${MSG.permission}`]],
    ['a URL in the allow-list', { netAllowlist: ['ok.com', 'https://api.example.com'] }, ['netAllowlist.1: netAllowlist debe contener hostnames (admite "*.dominio"), no URLs']],
    ['a host with a port', { netAllowlist: ['example.com:8080'] }, [`netAllowlist.0: ${MSG.netAllowlist}`]],
  ])('refuses %s', (_label, patch, expected) => {
    expect(problemsOf(patch)).toEqual(expected);
  });

  it('names the permission list in its message', () => {
    expect(MSG.permission).toBe('permiso desconocido (válidos: storage, members:read, channels:read, voice:read, events:voice, net:fetch)');
  });

  it.each([
    '/index.html',
    '../index.html',
    'a/../../b.html',
    'javascript:alert(1)',
    'https://evil.example/x.html',
    '\\\\evil.example/x.html',
    '\\index.html',
    '%2e%2e/secret.html',
    '%2E%2e%2fsecret.html',
    'a/%2e%2e/b.html',
    'sub\\..\\x.html',
    ' //evil.example/x',
    'in\tdex.html',
  ])('refuses the entry and icon path %j', (path) => {
    expect(problemsOf({ entry: path, icon: path })).toEqual([`icon: ${MSG.icon}`, `entry: ${MSG.entry}`]);
    expect(MSG.entry).toBe('entry debe ser una ruta relativa simple, sin esquema ni ".."');
  });

  it.each(['index.html', 'app/main.html', './index.html', 'index.html?v=2#start', 'dist/my page.html'])(
    'accepts the relative path %j',
    (path) => {
      expect(isSimpleRelativePath(path)).toBe(true);
      expect(problemsOf({ entry: path, icon: path })).toEqual([]);
    },
  );

  it('refuses an icon over 200 characters', () => {
    expect(problemsOf({ icon: `${'i'.repeat(197)}.png` })).toEqual(['icon: icon supera 200 caracteres']);
  });

  it('lists every problem at once', () => {
    const r = validateManifest({ id: 'x', version: '1', apiVersion: 2, entry: '/x', surfaces: [], permissions: 'storage' });
    expect(r.ok).toBe(false);
    if (r.ok) return;
    expect(r.problems.map((p) => p.split(':')[0])).toEqual(['id', 'name', 'version', 'apiVersion', 'entry', 'surfaces', 'permissions']);
  });

  it.each([null, 'text', 7, [base]])('refuses %j at the root', (value) => {
    const r = validateManifest(value);
    expect(r.ok).toBe(false);
    if (!r.ok) expect(r.problems).toHaveLength(1);
    if (!r.ok) expect(r.problems[0]).toMatch(/^\(raíz\): /);
  });

  it('formats problems as the shown text', () => {
    expect(manifestProblemsText(['id: a', 'name: b'])).toBe('Manifest inválido:\n· id: a\n· name: b');
  });
});
