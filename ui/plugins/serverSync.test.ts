import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeSocket } from '../core/realtime/fakeSocket';
import { setSocket } from '../core/realtime/socket';
import { useAuthStore } from '../core/stores/authStore';
import { useChannelStore } from '../community/channels/channelStore';
import { usePluginInstallStore } from './pluginInstallStore';
import { initPluginServerSync } from './serverSync';
import { flush } from './testing/fakeBridge';
import { fakeService, networkDown } from './testing/fakeService';

const record = (channelId: string, pluginId: string) => ({
  channelId, pluginId, version: '1.0.0', enabled: true, baseUrl: `http://127.0.0.1:8788/${pluginId}/1.0.0`, revoked: false,
  manifest: { id: pluginId, name: pluginId, version: '1.0.0', apiVersion: 1, entry: 'index.html', surfaces: ['canvas'] },
});

let stop: () => void = () => {};

function start() {
  stop = initPluginServerSync();
}

function service(installs: Record<string, unknown[]> = {}, revoked: string[] = []) {
  return fakeService({
    'GET /api/plugins/revocations': { body: { revoked } },
    ...Object.fromEntries(Object.entries(installs).map(([c, list]) => [`GET /api/channels/${c}/plugins`, { body: list }])),
  });
}

const pluginEmits = (emitted: { event: string; payload: unknown }[]) => emitted.filter((e) => e.event.startsWith('plugins:')).map((e) => [e.event, e.payload]);
const installIds = () => usePluginInstallStore.getState().installs.map((i) => `${i.serverId}/${i.pluginId}`);

beforeEach(() => {
  useAuthStore.setState({ token: 'tok' });
  useChannelStore.setState({ selectedChannelId: null });
  usePluginInstallStore.setState({ installs: [] });
  setSocket(null);
});
afterEach(() => {
  stop();
  setSocket(null);
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('initPluginServerSync', () => {
  it('joins and loads the selected channel at start when connected, and checks revocations', async () => {
    useChannelStore.setState({ selectedChannelId: 'c1' });
    const svc = service({ c1: [record('c1', 'tech.zefra.a')] });
    const s = fakeSocket();
    setSocket(s.socket);
    start();
    await flush();
    expect(pluginEmits(s.emitted)).toEqual([['plugins:join', { channelId: 'c1' }]]);
    expect(svc.routes()).toEqual(expect.arrayContaining(['GET /api/plugins/revocations', 'GET /api/channels/c1/plugins']));
    expect(installIds()).toEqual(['c1/tech.zefra.a']);
  });

  it('is started once: a second start adds no listeners', async () => {
    useChannelStore.setState({ selectedChannelId: 'c1' });
    service({ c1: [] });
    const s = fakeSocket();
    setSocket(s.socket);
    start();
    const again = initPluginServerSync();
    s.fire('connect');
    await flush();
    expect(pluginEmits(s.emitted)).toEqual([
      ['plugins:join', { channelId: 'c1' }],
      ['plugins:join', { channelId: 'c1' }],
    ]);
    again();
    // The no-op stop of the second start leaves the first running.
    s.fire('connect');
    expect(pluginEmits(s.emitted)).toHaveLength(3);
  });

  it('joins again and reloads on every reconnection, also the channel chosen while offline', async () => {
    useChannelStore.setState({ selectedChannelId: 'c1' });
    const svc = service({ c1: [record('c1', 'tech.zefra.a')], c2: [record('c2', 'tech.zefra.b')] }, ['tech.zefra.a']);
    const s = fakeSocket();
    s.raw.connected = false;
    setSocket(s.socket);
    start();
    await flush();
    expect(pluginEmits(s.emitted)).toEqual([]);

    s.raw.connected = true;
    s.fire('connect');
    await flush();
    expect(pluginEmits(s.emitted)).toEqual([['plugins:join', { channelId: 'c1' }]]);
    // The revocation list removes what the installs answer still held.
    expect(installIds()).toEqual([]);

    s.raw.connected = false;
    useChannelStore.setState({ selectedChannelId: 'c2' });
    await flush();
    expect(pluginEmits(s.emitted)).toHaveLength(1);
    s.raw.connected = true;
    svc.calls.length = 0;
    s.fire('connect');
    await flush();
    expect(pluginEmits(s.emitted)).toEqual([
      ['plugins:join', { channelId: 'c1' }],
      ['plugins:join', { channelId: 'c2' }],
    ]);
    expect(svc.routes()).toEqual(expect.arrayContaining(['GET /api/channels/c2/plugins', 'GET /api/plugins/revocations']));
    expect(installIds()).toContain('c2/tech.zefra.b');
  });

  it('follows the selected channel: leaves the old one, joins the new one, loads it', async () => {
    useChannelStore.setState({ selectedChannelId: 'c1' });
    const svc = service({ c1: [], c2: [], c3: [] });
    const s = fakeSocket();
    setSocket(s.socket);
    start();
    useChannelStore.setState({ selectedChannelId: 'c2' });
    useChannelStore.setState({ selectedChannelId: null });
    useChannelStore.setState({ selectedChannelId: 'c3' });
    await flush();
    expect(pluginEmits(s.emitted)).toEqual([
      ['plugins:join', { channelId: 'c1' }],
      ['plugins:leave', { channelId: 'c1' }],
      ['plugins:join', { channelId: 'c2' }],
      ['plugins:leave', { channelId: 'c2' }],
      ['plugins:join', { channelId: 'c3' }],
    ]);
    expect(svc.routes().filter((r) => r.includes('/channels/'))).toEqual(['GET /api/channels/c1/plugins', 'GET /api/channels/c2/plugins', 'GET /api/channels/c3/plugins']);
  });

  it('reloads on "plugins:installs-changed" for the selected channel only', async () => {
    useChannelStore.setState({ selectedChannelId: 'c1' });
    const svc = service({ c1: [record('c1', 'tech.zefra.a')] });
    const s = fakeSocket();
    setSocket(s.socket);
    start();
    await flush();
    svc.calls.length = 0;
    for (const payload of [{ channelId: 'c2' }, {}, null, 'c1', { channelId: 1 }]) s.fire('plugins:installs-changed', payload);
    await flush();
    expect(svc.routes()).toEqual([]);
    s.fire('plugins:installs-changed', { channelId: 'c1' });
    await flush();
    expect(svc.routes()).toEqual(['GET /api/channels/c1/plugins']);
  });

  it('applies "plugins:revoked" in every channel, ignoring a payload without a list', async () => {
    service();
    const s = fakeSocket();
    setSocket(s.socket);
    start();
    await flush();
    const manifest = { id: 'tech.zefra.a', name: 'A', version: '1.0.0', apiVersion: 1 as const, entry: 'index.html', surfaces: ['canvas' as const], permissions: [], netAllowlist: [] };
    const a = (serverId: string) => ({ serverId, pluginId: 'tech.zefra.a', version: '1.0.0', enabled: true, baseUrl: 'http://x/a', manifest });
    usePluginInstallStore.setState({ installs: [a('c1'), a('c2'), { ...a('c1'), pluginId: 'tech.zefra.b', manifest: { ...manifest, id: 'tech.zefra.b' } }] });
    for (const payload of [null, { pluginIds: 'tech.zefra.a' }, {}]) s.fire('plugins:revoked', payload);
    expect(installIds()).toHaveLength(3);
    s.fire('plugins:revoked', { pluginIds: ['tech.zefra.a', 7] });
    expect(installIds()).toEqual(['c1/tech.zefra.b']);
  });

  it('only warns when the service cannot be reached, keeping the list', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    useChannelStore.setState({ selectedChannelId: 'c1' });
    const manifest = { id: 'tech.zefra.a', name: 'A', version: '1.0.0', apiVersion: 1 as const, entry: 'index.html', surfaces: ['canvas' as const], permissions: [], netAllowlist: [] };
    usePluginInstallStore.setState({ installs: [{ serverId: 'c1', pluginId: 'tech.zefra.a', version: '1.0.0', enabled: true, baseUrl: 'http://x/a', manifest }] });
    fakeService({ 'GET /api/plugins/revocations': networkDown, 'GET /api/channels/c1/plugins': networkDown });
    const s = fakeSocket();
    setSocket(s.socket);
    start();
    await flush();
    expect(warn.mock.calls.map((c) => c[0])).toEqual(expect.arrayContaining(['[plugins] no pude consultar revocaciones:', '[plugins] no pude refrescar installs de c1:']));
    expect(installIds()).toEqual(['c1/tech.zefra.a']);
  });

  it('follows a connection opened after the start, and stops listening when stopped', async () => {
    useChannelStore.setState({ selectedChannelId: 'c1' });
    service({ c1: [] });
    start();
    const s = fakeSocket();
    s.raw.connected = false;
    setSocket(s.socket);
    s.raw.connected = true;
    s.fire('connect');
    expect(pluginEmits(s.emitted)).toEqual([['plugins:join', { channelId: 'c1' }]]);
    stop();
    expect(pluginEmits(s.emitted)).toEqual([
      ['plugins:join', { channelId: 'c1' }],
      ['plugins:leave', { channelId: 'c1' }],
    ]);
    s.fire('connect');
    useChannelStore.setState({ selectedChannelId: 'c2' });
    expect(pluginEmits(s.emitted)).toHaveLength(2);
  });
});
