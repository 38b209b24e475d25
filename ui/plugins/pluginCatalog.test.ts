import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAuthStore } from '../core/stores/authStore';
import { fetchManifest, listCatalog } from './pluginCatalog';
import { fakeService, networkDown } from './testing/fakeService';

const manifest = { id: 'tech.zefra.roster', name: 'Tripulación', version: '1.0.0', apiVersion: 1, entry: 'index.html', surfaces: ['canvas'] };

beforeEach(() => useAuthStore.setState({ token: 'tok' }));
afterEach(() => vi.unstubAllGlobals());

describe('listCatalog', () => {
  it('reads the listings, filling what is missing and leaving out entries without id, name or version', async () => {
    fakeService({
      'GET /api/plugins': {
        body: [
          { id: 'tech.zefra.roster', name: 'Tripulación', version: '1.0.0', author: 'Zefra', description: 'd', tier: 'official', revoked: false },
          { id: 'tech.zefra.x', name: 'X', version: '2.0.0', tier: 'gold', revoked: 'yes' },
          { id: 'tech.zefra.y', name: 'Y' },
          null,
        ],
      },
    });
    expect(await listCatalog()).toEqual([
      { id: 'tech.zefra.roster', name: 'Tripulación', version: '1.0.0', author: 'Zefra', description: 'd', tier: 'official', revoked: false },
      { id: 'tech.zefra.x', name: 'X', version: '2.0.0', author: '', description: '', tier: 'community', revoked: false },
    ]);
  });

  it('needs the session', async () => {
    useAuthStore.setState({ token: null });
    const svc = fakeService({});
    await expect(listCatalog()).rejects.toThrow('Sesión no disponible');
    expect(svc.fetch).not.toHaveBeenCalled();
  });
});

describe('fetchManifest', () => {
  it('answers the checked manifest', async () => {
    const svc = fakeService({ 'GET /api/plugins/tech.zefra.roster/manifest': { body: { manifest } } });
    expect(await fetchManifest({ id: 'tech.zefra.roster' })).toEqual({ ok: true, manifest: { ...manifest, permissions: [], netAllowlist: [] } });
    expect(svc.calls[0].auth).toBe('Bearer tok');
  });

  it.each<[string, Parameters<typeof fakeService>[0], string]>([
    ['a refusal', { 'GET /api/plugins/tech.zefra.roster/manifest': { status: 404, body: { error: 'Plugin no encontrado' } } }, 'No pude obtener el manifest del catálogo: Plugin no encontrado'],
    ['no network', { 'GET /api/plugins/tech.zefra.roster/manifest': networkDown }, 'No pude obtener el manifest del catálogo: Failed to fetch'],
    ['an invalid manifest', { 'GET /api/plugins/tech.zefra.roster/manifest': { body: { manifest: { ...manifest, entry: '..\\x' } } } }, 'Manifest inválido:\n· entry: entry debe ser una ruta relativa simple, sin esquema ni ".."'],
    ['an answer without manifest', { 'GET /api/plugins/tech.zefra.roster/manifest': { body: {} } }, 'Manifest inválido:\n· (raíz): se esperaba un objeto, llegó undefined'],
  ])('answers the error text on %s', async (_label, routes, error) => {
    fakeService(routes);
    expect(await fetchManifest({ id: 'tech.zefra.roster' })).toEqual({ ok: false, error });
  });

  it('answers "Sesión no disponible" without a session', async () => {
    useAuthStore.setState({ token: null });
    expect(await fetchManifest({ id: 'tech.zefra.roster' })).toEqual({ ok: false, error: 'Sesión no disponible' });
  });
});
