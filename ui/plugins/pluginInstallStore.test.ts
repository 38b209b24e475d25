import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useRegistries } from '../core/layout/registry';
import { useAuthStore } from '../core/stores/authStore';
import { PLUGIN_INSTALLS_KEY, usePluginInstallStore } from './pluginInstallStore';
import { syncPluginRegistrations } from './registrations';
import { setRegistrationSync } from './resync';
import { fakeService, networkDown } from './testing/fakeService';
import type { PluginInstall } from './installs';

const manifestOf = (id: string, patch: Record<string, unknown> = {}) => ({
  id, name: `Plugin ${id}`, version: '1.0.0', apiVersion: 1, entry: 'index.html', surfaces: ['canvas'], ...patch,
});

const record = (channelId: string, pluginId: string, patch: Record<string, unknown> = {}) => ({
  channelId, pluginId, version: '1.0.0', enabled: true, baseUrl: `http://127.0.0.1:8788/${pluginId}/1.0.0`, manifest: manifestOf(pluginId), revoked: false, ...patch,
});

const kept = (channelId: string, pluginId: string, enabled = true): PluginInstall => ({
  serverId: channelId, pluginId, version: '1.0.0', enabled, baseUrl: `http://127.0.0.1:8788/${pluginId}/1.0.0`,
  manifest: { ...manifestOf(pluginId), permissions: [], netAllowlist: [] } as PluginInstall['manifest'],
});

const ids = () => usePluginInstallStore.getState().installs.map((i) => `${i.serverId}/${i.pluginId}`);
const dockIds = () => Object.keys(useRegistries.getState().dock).sort();

beforeEach(() => {
  setRegistrationSync(syncPluginRegistrations);
  useAuthStore.setState({ token: 'tok' });
  usePluginInstallStore.setState({ installs: [] });
  syncPluginRegistrations();
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  setRegistrationSync(null);
});

describe('fetchForChannel', () => {
  it('replaces that channel\'s entries with the valid, unrevoked installs and follows in the dock', async () => {
    usePluginInstallStore.setState({ installs: [kept('c1', 'tech.zefra.old'), kept('c2', 'tech.zefra.other')] });
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const svc = fakeService({
      'GET /api/channels/c1/plugins': {
        body: [
          record('c1', 'tech.zefra.roster'),
          record('c1', 'tech.zefra.gone', { revoked: true }),
          record('c1', 'tech.zefra.broken', { manifest: manifestOf('tech.zefra.broken', { apiVersion: 2 }) }),
          record('c1', 'tech.zefra.timer', { enabled: false }),
          'junk',
          { pluginId: 5 },
        ],
      },
    });
    await usePluginInstallStore.getState().fetchForChannel('c1');
    expect(svc.calls[0]).toMatchObject({ route: 'GET /api/channels/c1/plugins', auth: 'Bearer tok' });
    expect(ids()).toEqual(['c2/tech.zefra.other', 'c1/tech.zefra.roster', 'c1/tech.zefra.timer']);
    expect(usePluginInstallStore.getState().installs[1]).toEqual(kept('c1', 'tech.zefra.roster'));
    expect(warn).toHaveBeenCalledTimes(1);
    expect(warn).toHaveBeenCalledWith('[plugins] manifest del server inválido para tech.zefra.broken — install ignorada:', [
      'apiVersion: apiVersion incompatible: este host implementa la versión 1 del Bridge',
    ]);
    // The disabled one has no dock entry; the other channel's plugin keeps its own.
    expect(dockIds()).toEqual(['tech.zefra.other', 'tech.zefra.roster']);
    expect(JSON.parse(localStorage.getItem(PLUGIN_INSTALLS_KEY)!)).toMatchObject({ version: 2, state: { installs: expect.any(Array) } });
  });

  it('drops a record whose manifest names another plugin, or whose channel is another', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    fakeService({
      'GET /api/channels/c1/plugins': {
        body: [record('c1', 'tech.zefra.a', { manifest: manifestOf('tech.zefra.b') }), record('c9', 'tech.zefra.c'), record('c1', 'tech.zefra.d', { baseUrl: 'javascript:x' })],
      },
    });
    await usePluginInstallStore.getState().fetchForChannel('c1');
    expect(ids()).toEqual([]);
  });

  it.each([
    ['a refusal', { status: 403, body: { error: 'No sos miembro de este canal' } }, 'No sos miembro de este canal'],
    ['an answer that is no list', { body: { installs: [] } }, 'El servidor respondió algo que no es una lista de plugins'],
  ])('keeps the list on %s', async (_label, answer, message) => {
    usePluginInstallStore.setState({ installs: [kept('c1', 'tech.zefra.roster')] });
    fakeService({ 'GET /api/channels/c1/plugins': answer });
    await expect(usePluginInstallStore.getState().fetchForChannel('c1')).rejects.toThrow(message);
    expect(ids()).toEqual(['c1/tech.zefra.roster']);
  });
});

describe('changes', () => {
  it('installs: the answer replaces the entry in place, a revoked answer removes it', async () => {
    usePluginInstallStore.setState({ installs: [kept('c1', 'tech.zefra.a'), kept('c1', 'tech.zefra.roster', false), kept('c1', 'tech.zefra.z')] });
    const svc = fakeService({ 'POST /api/channels/c1/plugins': { status: 201, body: record('c1', 'tech.zefra.roster', { version: '1.1.0', manifest: manifestOf('tech.zefra.roster', { version: '1.1.0' }) }) } });
    await usePluginInstallStore.getState().install('c1', 'tech.zefra.roster', '1.1.0');
    expect(svc.calls[0].body).toEqual({ pluginId: 'tech.zefra.roster', version: '1.1.0' });
    expect(ids()).toEqual(['c1/tech.zefra.a', 'c1/tech.zefra.roster', 'c1/tech.zefra.z']);
    expect(usePluginInstallStore.getState().installs[1]).toMatchObject({ version: '1.1.0', enabled: true });
    expect(dockIds()).toContain('tech.zefra.roster');

    fakeService({ 'POST /api/channels/c1/plugins': { body: record('c1', 'tech.zefra.roster', { revoked: true }) } });
    await usePluginInstallStore.getState().install('c1', 'tech.zefra.roster', '1.1.0');
    expect(ids()).toEqual(['c1/tech.zefra.a', 'c1/tech.zefra.z']);
    expect(dockIds()).not.toContain('tech.zefra.roster');
  });

  it('switches off and on and removes, each after the service agreed', async () => {
    usePluginInstallStore.setState({ installs: [kept('c1', 'tech.zefra.roster'), kept('c2', 'tech.zefra.roster')] });
    syncPluginRegistrations();
    const svc = fakeService({
      'PATCH /api/channels/c1/plugins/tech.zefra.roster': { status: 204 },
      'DELETE /api/channels/c1/plugins/tech.zefra.roster': { status: 204 },
    });
    await usePluginInstallStore.getState().setEnabled('c1', 'tech.zefra.roster', false);
    expect(svc.calls[0].body).toEqual({ enabled: false });
    expect(usePluginInstallStore.getState().installs.map((i) => i.enabled)).toEqual([false, true]);
    await usePluginInstallStore.getState().uninstall('c1', 'tech.zefra.roster');
    expect(ids()).toEqual(['c2/tech.zefra.roster']);
  });

  it('changes nothing when the service refuses', async () => {
    usePluginInstallStore.setState({ installs: [kept('c1', 'tech.zefra.roster')] });
    fakeService({
      'PATCH /api/channels/c1/plugins/tech.zefra.roster': { status: 409, body: { error: 'El plugin fue revocado' } },
      'DELETE /api/channels/c1/plugins/tech.zefra.roster': networkDown,
    });
    await expect(usePluginInstallStore.getState().setEnabled('c1', 'tech.zefra.roster', false)).rejects.toThrow('El plugin fue revocado');
    await expect(usePluginInstallStore.getState().uninstall('c1', 'tech.zefra.roster')).rejects.toThrow('Failed to fetch');
    expect(usePluginInstallStore.getState().installs).toEqual([kept('c1', 'tech.zefra.roster')]);
  });

  it.each([
    ['fetchForChannel', () => usePluginInstallStore.getState().fetchForChannel('c1')],
    ['install', () => usePluginInstallStore.getState().install('c1', 'tech.zefra.roster', '1.0.0')],
    ['setEnabled', () => usePluginInstallStore.getState().setEnabled('c1', 'tech.zefra.roster', true)],
    ['uninstall', () => usePluginInstallStore.getState().uninstall('c1', 'tech.zefra.roster')],
  ])('%s without a session fails with "Sesión no disponible" and asks nothing', async (_name, op) => {
    useAuthStore.setState({ token: null });
    const svc = fakeService({});
    await expect(op()).rejects.toThrow('Sesión no disponible');
    expect(svc.fetch).not.toHaveBeenCalled();
  });
});

describe('applyRevocations', () => {
  it('removes the plugin in every channel and its dock entry; re-syncs only when something went', () => {
    usePluginInstallStore.setState({ installs: [kept('c1', 'tech.zefra.roster'), kept('c2', 'tech.zefra.roster'), kept('c1', 'tech.zefra.timer')] });
    syncPluginRegistrations();
    const sync = vi.fn(syncPluginRegistrations);
    setRegistrationSync(sync);
    usePluginInstallStore.getState().applyRevocations([]);
    usePluginInstallStore.getState().applyRevocations(['tech.zefra.unknown']);
    expect(sync).not.toHaveBeenCalled();
    usePluginInstallStore.getState().applyRevocations(['tech.zefra.roster']);
    expect(ids()).toEqual(['c1/tech.zefra.timer']);
    expect(sync).toHaveBeenCalledTimes(1);
    expect(dockIds()).toEqual(['tech.zefra.timer']);
  });
});

describe('saved installs', () => {
  it('discards a stored list of version 1', async () => {
    localStorage.setItem(PLUGIN_INSTALLS_KEY, JSON.stringify({ version: 1, state: { installs: [kept('c1', 'tech.zefra.roster')] } }));
    await usePluginInstallStore.persist.rehydrate();
    expect(usePluginInstallStore.getState().installs).toEqual([]);
  });

  it('restores a version 2 list, leaving out junk, invalid manifests and repeats', async () => {
    const bad = { ...kept('c1', 'tech.zefra.bad'), manifest: { ...manifestOf('tech.zefra.bad'), entry: '/x.html' } };
    localStorage.setItem(
      PLUGIN_INSTALLS_KEY,
      JSON.stringify({ version: 2, state: { installs: [kept('c1', 'tech.zefra.roster'), kept('c1', 'tech.zefra.roster', false), bad, null, { serverId: 3 }, kept('c2', 'tech.zefra.timer')] } }),
    );
    await usePluginInstallStore.persist.rehydrate();
    expect(usePluginInstallStore.getState().installs).toEqual([kept('c1', 'tech.zefra.roster'), kept('c2', 'tech.zefra.timer')]);
  });
});
