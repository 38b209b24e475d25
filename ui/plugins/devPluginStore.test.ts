import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useRegistries } from '../core/layout/registry';
import { DEV_PLUGINS_KEY, devPluginBase, isDevPlugin, useDevPluginStore } from './devPluginStore';
import { syncPluginRegistrations } from './registrations';
import { setRegistrationSync } from './resync';

const manifest = (patch: Record<string, unknown> = {}) => ({
  id: 'tech.zefra.dev', name: 'Dev', version: '0.1.0', apiVersion: 1, entry: 'index.html', surfaces: ['canvas'], ...patch,
});

function serve(answer: (url: string) => Response | Promise<Response>) {
  const fetch = vi.fn(async (url: RequestInfo | URL, init?: RequestInit) => {
    void init;
    return answer(String(url));
  });
  vi.stubGlobal('fetch', fetch);
  return fetch;
}
const json = (v: unknown, status = 200) => new Response(JSON.stringify(v), { status });

beforeEach(() => {
  setRegistrationSync(syncPluginRegistrations);
  useDevPluginStore.setState({ plugins: [], lastError: null });
  syncPluginRegistrations();
});
afterEach(() => {
  vi.unstubAllGlobals();
  setRegistrationSync(null);
});

describe('devPluginBase', () => {
  it.each([
    ['  http://localhost:1420  ', 'http://localhost:1420'],
    ['http://localhost:1420///', 'http://localhost:1420'],
    ['https://dev.example.com/plugins/x/', 'https://dev.example.com/plugins/x'],
    ['ftp://localhost/x', null],
    ['javascript:alert(1)', null],
    ['localhost:1420', null],
    ['no es url', null],
    ['', null],
  ])('%j gives %j', (text, base) => {
    expect(devPluginBase(text)).toBe(base);
  });
});

describe('loadFromUrl', () => {
  it('loads the manifest from the base, bypassing the cache, and puts the plugin in the dock', async () => {
    const fetch = serve(() => json(manifest({ permissions: ['storage'] })));
    expect(await useDevPluginStore.getState().loadFromUrl(' http://localhost:1420/ ')).toBe(true);
    expect(fetch.mock.calls[0][0]).toBe('http://localhost:1420/zefra-plugin.json');
    expect(fetch.mock.calls[0][1]).toMatchObject({ cache: 'no-store' });
    expect(useDevPluginStore.getState()).toMatchObject({ lastError: null, plugins: [{ url: 'http://localhost:1420', manifest: { id: 'tech.zefra.dev', permissions: ['storage'] } }] });
    expect(isDevPlugin('tech.zefra.dev')).toBe(true);
    expect(useRegistries.getState().dock['tech.zefra.dev']).toBeDefined();
    expect(JSON.parse(localStorage.getItem(DEV_PLUGINS_KEY)!)).toEqual({ version: 1, state: { plugins: useDevPluginStore.getState().plugins } });
  });

  it.each<[string, string, () => Response | Promise<Response>, string]>([
    ['a URL of another scheme', 'file:///c/plugin', () => json(manifest()), 'URL inválida — usá http(s), ej: http://localhost:1420'],
    ['text that is no URL', 'mi plugin', () => json(manifest()), 'URL inválida — usá http(s), ej: http://localhost:1420'],
    ['a missing manifest', 'http://localhost:1420', () => json({}, 404), 'No encontré zefra-plugin.json en http://localhost:1420 (HTTP 404)'],
    ['a server that is down', 'http://localhost:1420/', () => Promise.reject(new TypeError('Failed to fetch')), 'No pude conectar con http://localhost:1420 — ¿está disponible el servidor del plugin? (Failed to fetch)'],
    ['an invalid manifest', 'http://localhost:1420', () => json(manifest({ id: 'Dev', surfaces: [] })), 'Manifest inválido:\n· id: id debe ser DNS inverso en minúsculas (ej: tech.zefra.sc-fleet)\n· surfaces: surfaces no puede estar vacío'],
    ['a manifest that is no JSON', 'http://localhost:1420', () => new Response('<html>'), 'Manifest inválido:\n· (raíz): zefra-plugin.json no es JSON válido'],
  ])('keeps the list and tells why on %s', async (_label, url, answer, error) => {
    useDevPluginStore.setState({ plugins: [{ url: 'http://localhost:1421', manifest: { ...manifest({ id: 'tech.zefra.kept' }), permissions: [], netAllowlist: [] } as never }] });
    serve(answer);
    expect(await useDevPluginStore.getState().loadFromUrl(url)).toBe(false);
    expect(useDevPluginStore.getState().lastError?.startsWith(error)).toBe(true);
    expect(useDevPluginStore.getState().plugins.map((p) => p.manifest.id)).toEqual(['tech.zefra.kept']);
  });

  it('keeps one entry per id, the later one, and clears an earlier error', async () => {
    serve(() => json(manifest({ name: 'Primero' })));
    await useDevPluginStore.getState().loadFromUrl('http://localhost:1420');
    useDevPluginStore.setState({ lastError: 'antes' });
    serve(() => json(manifest({ name: 'Segundo' })));
    await useDevPluginStore.getState().loadFromUrl('http://127.0.0.1:5173');
    expect(useDevPluginStore.getState().plugins).toMatchObject([{ url: 'http://127.0.0.1:5173', manifest: { name: 'Segundo' } }]);
    expect(useDevPluginStore.getState().lastError).toBeNull();
  });

  it('removes a plugin with its dock entry, and clears an error on request', async () => {
    serve(() => json(manifest()));
    await useDevPluginStore.getState().loadFromUrl('http://localhost:1420');
    useDevPluginStore.getState().remove('tech.zefra.dev');
    expect(useDevPluginStore.getState().plugins).toEqual([]);
    expect(useRegistries.getState().dock['tech.zefra.dev']).toBeUndefined();
    useDevPluginStore.setState({ lastError: 'x' });
    useDevPluginStore.getState().clearError();
    expect(useDevPluginStore.getState().lastError).toBeNull();
  });

  it('restores saved plugins, leaving out junk', async () => {
    const good = { url: 'http://localhost:1420', manifest: { ...manifest(), permissions: [], netAllowlist: [] } };
    localStorage.setItem(DEV_PLUGINS_KEY, JSON.stringify({ version: 1, state: { plugins: [good, { url: 'ftp://x', manifest: manifest() }, { url: 'http://a', manifest: { id: 'x' } }, 7, good] } }));
    await useDevPluginStore.persist.rehydrate();
    expect(useDevPluginStore.getState().plugins).toEqual([good]);
  });
});
