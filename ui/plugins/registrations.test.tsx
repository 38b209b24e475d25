import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useLayoutStore } from '../core/layout/layoutStore';
import { useRegistries } from '../core/layout/registry';
import { Dock } from '../core/layout/Dock';
import { mount } from '../core/testing/mount';
import { useChannelStore } from '../community/channels/channelStore';
import { useDevPluginStore } from './devPluginStore';
import type { PluginInstall } from './installs';
import { dockIconUrl } from './paths';
import { usePluginInstallStore } from './pluginInstallStore';
import { planPlugins, PluginDockIcon, syncPluginRegistrations } from './registrations';
import { testManifest } from './testing/fakeBridge';

const install = (serverId: string, pluginId: string, patch: Partial<PluginInstall> = {}, manifest: Record<string, unknown> = {}): PluginInstall => ({
  serverId, pluginId, version: '1.0.0', enabled: true, baseUrl: `http://127.0.0.1:8788/${pluginId}/1.0.0`,
  manifest: testManifest({ id: pluginId, name: `Nombre ${pluginId}`, ...manifest }), ...patch,
});

function setPlugins(installs: PluginInstall[], dev: { url: string; manifest: ReturnType<typeof testManifest> }[] = []) {
  usePluginInstallStore.setState({ installs });
  useDevPluginStore.setState({ plugins: dev });
  syncPluginRegistrations();
}

const dock = () => useRegistries.getState().dock;
const build = (id: string) => dock()[id]!.build();

beforeEach(() => {
  useLayoutStore.setState({ modules: [] });
  useChannelStore.setState({ selectedChannelId: 'c1' });
  setPlugins([]);
});
afterEach(() => {
  delete window.__ZEFRA_HOST__;
});

describe('planPlugins', () => {
  it('takes each enabled plugin once, from its first install, shown where enabled; developer plugins everywhere and first', () => {
    const plan = planPlugins(
      [
        install('c1', 'tech.zefra.a', {}, { name: 'A de c1' }),
        install('c2', 'tech.zefra.a', { baseUrl: 'http://other/a' }, { name: 'A de c2' }),
        install('c3', 'tech.zefra.a', { enabled: false }),
        install('c1', 'tech.zefra.off', { enabled: false }),
        install('c2', 'tech.zefra.b'),
      ],
      [{ url: 'http://localhost:1420', manifest: testManifest({ id: 'tech.zefra.b', name: 'B dev' }) }],
    );
    expect(plan.map((p) => [p.id, p.manifest.name, p.baseUrl, p.channels && [...p.channels]])).toEqual([
      ['tech.zefra.a', 'A de c1', 'http://127.0.0.1:8788/tech.zefra.a/1.0.0', ['c1', 'c2']],
      ['tech.zefra.b', 'B dev', 'http://localhost:1420', null],
    ]);
  });
});

describe('syncPluginRegistrations', () => {
  it('registers a module type and a dock entry per plugin', () => {
    setPlugins([install('c1', 'tech.zefra.a', {}, { defaultSize: { width: 400, height: 300 } }), install('c1', 'tech.zefra.b')]);
    const types = useRegistries.getState().modules;
    expect(types['plugin:tech.zefra.a']).toMatchObject({ id: 'plugin:tech.zefra.a', title: 'Nombre tech.zefra.a', surface: 'canvas', origin: 'plugin', defaultSize: { width: 400, height: 300 }, closeOnChannelSwitch: true });
    expect(types['plugin:tech.zefra.b'].defaultSize).toEqual({ width: 720, height: 520 });
    expect(dock()['tech.zefra.a']).toMatchObject({ id: 'tech.zefra.a', label: 'Nombre tech.zefra.a', origin: 'plugin', order: 500 });
    expect(build('tech.zefra.a')).toMatchObject({ tooltip: 'Nombre tech.zefra.a (plugin)', enabled: true, hidden: false, active: 'inactive' });
  });

  it('shows an installed plugin only in the channels it is enabled in, a developer plugin in all', () => {
    setPlugins([install('c1', 'tech.zefra.a'), install('c2', 'tech.zefra.a', { enabled: false })], [{ url: 'http://localhost:1420', manifest: testManifest({ id: 'tech.zefra.dev' }) }]);
    expect(build('tech.zefra.a').hidden).toBe(false);
    expect(build('tech.zefra.dev').hidden).toBe(false);
    useChannelStore.setState({ selectedChannelId: 'c2' });
    expect(build('tech.zefra.a').hidden).toBe(true);
    expect(build('tech.zefra.dev').hidden).toBe(false);
    useChannelStore.setState({ selectedChannelId: null });
    expect(build('tech.zefra.a')).toMatchObject({ hidden: false, enabled: false });
  });

  it('leaves the plugin out of the dock in a channel it is not enabled in', () => {
    setPlugins([install('c1', 'tech.zefra.a')]);
    const view = mount(<Dock />);
    expect(view.q('[data-dock="tech.zefra.a"]')?.getAttribute('title')).toBe('Nombre tech.zefra.a (plugin)');
    act(() => useChannelStore.setState({ selectedChannelId: 'c2' }));
    view.render(<Dock />);
    expect(view.q('[data-dock="tech.zefra.a"]')).toBeNull();
  });

  it('opens and closes the plugin window of the selected channel, and reports it open', () => {
    setPlugins([install('c1', 'tech.zefra.a')]);
    build('tech.zefra.a').onClick();
    expect(useLayoutStore.getState().modules).toMatchObject([{ id: 'plugin:tech.zefra.a:c1', type: 'plugin:tech.zefra.a', title: 'Nombre tech.zefra.a', channelId: 'c1' }]);
    expect(build('tech.zefra.a').active).toBe('group');
    build('tech.zefra.a').onClick();
    expect(useLayoutStore.getState().modules).toEqual([]);
    useChannelStore.setState({ selectedChannelId: null });
    build('tech.zefra.a').onClick();
    expect(useLayoutStore.getState().modules).toEqual([]);
  });

  it('lets a developer plugin take the place of the installed one with its id', () => {
    setPlugins([install('c1', 'tech.zefra.a')], [{ url: 'http://localhost:1420', manifest: testManifest({ id: 'tech.zefra.a', name: 'A en desarrollo' }) }]);
    expect(Object.keys(dock()).filter((k) => k.startsWith('tech.'))).toEqual(['tech.zefra.a']);
    expect(dock()['tech.zefra.a'].label).toBe('A en desarrollo');
    expect(useRegistries.getState().modules['plugin:tech.zefra.a'].title).toBe('A en desarrollo');
  });

  it('removes the type and entry of a plugin that is gone, and closes its windows', () => {
    setPlugins([install('c1', 'tech.zefra.a'), install('c1', 'tech.zefra.b'), install('c2', 'tech.zefra.b')]);
    build('tech.zefra.a').onClick();
    build('tech.zefra.b').onClick();
    useLayoutStore.getState().openModule({ id: 'plugin:tech.zefra.b:c2', type: 'plugin:tech.zefra.b', title: 'B', channelId: 'c2' });
    useLayoutStore.getState().openModule({ id: 'calendar:c1', type: 'calendar', title: 'Calendario', channelId: 'c1' });
    // a gone, b switched off in c2 only.
    setPlugins([install('c1', 'tech.zefra.b'), install('c2', 'tech.zefra.b', { enabled: false })]);
    expect(useRegistries.getState().modules['plugin:tech.zefra.a']).toBeUndefined();
    expect(dock()['tech.zefra.a']).toBeUndefined();
    expect(useLayoutStore.getState().modules.map((m) => m.id).sort()).toEqual(['calendar:c1', 'plugin:tech.zefra.b:c1']);
  });

  it('shows the frame of the window\'s channel, nothing for a window without one, and keeps it across an equal refresh', () => {
    setPlugins([install('c1', 'tech.zefra.a')]);
    const Content = useRegistries.getState().modules['plugin:tech.zefra.a'].component;
    const module = { id: 'plugin:tech.zefra.a:c1', type: 'plugin:tech.zefra.a', title: 'A', channelId: 'c1', x: 0, y: 0, width: 720, height: 520, zIndex: 1, pinned: false };
    const view = mount(<Content module={module} zoom={1} />);
    const frame = view.q<HTMLIFrameElement>('iframe');
    expect(frame?.getAttribute('src')).toBe('http://127.0.0.1:8788/tech.zefra.a/1.0.0/index.html');
    // The service answering the same installs again must not reload a running plugin.
    act(() => setPlugins([install('c1', 'tech.zefra.a')]));
    expect(useRegistries.getState().modules['plugin:tech.zefra.a'].component).toBe(Content);
    expect(view.q('iframe')).toBe(frame);
    act(() => setPlugins([install('c1', 'tech.zefra.a', { baseUrl: 'http://127.0.0.1:8788/tech.zefra.a/1.1.0' })]));
    expect(view.q('iframe')?.getAttribute('src')).toBe('http://127.0.0.1:8788/tech.zefra.a/1.1.0/index.html');
    view.render(<Content module={{ ...module, channelId: undefined }} zoom={1} />);
    expect(view.host.innerHTML).toBe('');
  });
});

describe('dock icon', () => {
  it.each<[string | undefined, string, boolean, string | null]>([
    [undefined, 'http://127.0.0.1:8788/p/1.0.0', false, null],
    ['icon.svg', 'http://127.0.0.1:8788/p/1.0.0', false, 'http://127.0.0.1:8788/p/1.0.0/icon.svg'],
    ['icon.svg', 'http://127.0.0.1:8788/p/1.0.0', true, null],
    ['img/icon.png', 'https://plugins.zefra.tech/p/1.0.0/', true, 'https://plugins.zefra.tech/p/1.0.0/img/icon.png'],
  ])('icon %j under %s (in the host: %s) shows %j', (icon, base, inHost, url) => {
    expect(dockIconUrl(testManifest(icon ? { icon } : {}), base, inHost)).toBe(url);
  });

  it('falls back to the plug when the picture does not load', () => {
    const view = mount(<PluginDockIcon src="https://plugins.zefra.tech/p/icon.png" />);
    const img = view.q('img')!;
    expect(img.getAttribute('width')).toBe('22');
    act(() => {
      img.dispatchEvent(new Event('error'));
    });
    expect(view.q('img')).toBeNull();
    expect(view.q('.plugin-dock-plug')?.textContent).toBe('🔌');
    view.render(<PluginDockIcon src={null} />);
    expect(view.q('.plugin-dock-plug')).not.toBeNull();
  });

  it('in the host, gives a plugin from the http origin the plug', () => {
    window.__ZEFRA_HOST__ = {} as never;
    setPlugins([install('c1', 'tech.zefra.a', {}, { icon: 'icon.svg' })]);
    const view = mount(<>{dock()['tech.zefra.a'].icon}</>);
    expect(view.q('img')).toBeNull();
    expect(view.q('.plugin-dock-plug')).not.toBeNull();
    vi.restoreAllMocks();
  });
});
