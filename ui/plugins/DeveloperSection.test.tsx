import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Channel } from '../core/api/types';
import { useSettingsSections } from '../core/settings/sections';
import { mount, settle } from '../core/testing/mount';
import { useChannelStore } from '../community/channels/channelStore';
import { DeveloperSection } from './DeveloperSection';
import { useDevPluginStore } from './devPluginStore';
import { registerPlugins, showsDeveloperSection } from './register';
import { testManifest } from './testing/fakeBridge';

const channel = (id: string, my_role: Channel['my_role']): Channel => ({ id, name: id, image_url: null, invite_code: '', owner_id: '', my_role, is_owner: my_role === 'owner' });

function type(input: HTMLInputElement, value: string) {
  const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
  act(() => {
    set.call(input, value);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

beforeEach(() => useDevPluginStore.setState({ plugins: [], lastError: null }));
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('the developer section', () => {
  it('offers the example address, loads on Enter, and tells of success', async () => {
    const fetch = vi.fn(async () => new Response(JSON.stringify({ id: 'tech.zefra.dev', name: 'Dev', version: '0.1.0', apiVersion: 1, entry: 'index.html', surfaces: ['canvas'] })));
    vi.stubGlobal('fetch', fetch);
    const view = mount(<DeveloperSection />);
    const input = view.q('input')!;
    expect(input.value).toBe('http://localhost:1420');
    expect(input.placeholder).toBe('http://localhost:1420');
    expect(input.getAttribute('spellcheck')).toBe('false');
    expect(view.host.textContent).toContain('zefra-plugin.json');
    expect(view.host.textContent).toContain('En la app de escritorio solo se cargan plugins de desarrollo desde http://localhost:1420');
    expect(view.host.textContent).toContain('No hay plugins cargados.');
    await act(async () => input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true })));
    await settle();
    expect(fetch).toHaveBeenCalledWith('http://localhost:1420/zefra-plugin.json', expect.anything());
    expect(view.host.textContent).toContain('Plugin cargado — su icono ya está en el dock inferior del canvas.');
    expect(view.q('[data-dev-plugin-list] h3')?.textContent).toBe('Plugins en modo dev (1)');
    expect(view.q('[data-dev-plugin="tech.zefra.dev"]')?.textContent).toContain('tech.zefra.dev · http://localhost:1420');
    expect(view.q('[data-dev-plugin="tech.zefra.dev"]')?.textContent).toContain('sin permisos');
  });

  it('shows the error as it stands and clears it when typing; a blank field cannot load', async () => {
    const view = mount(<DeveloperSection />);
    const input = view.q('input')!;
    const load = view.qa('button').find((b) => b.textContent === 'Cargar')!;
    type(input, 'ftp://x');
    await act(async () => load.click());
    expect(view.q('pre.err')?.textContent).toBe('URL inválida — usá http(s), ej: http://localhost:1420');
    type(input, '   ');
    expect(view.q('pre.err')).toBeNull();
    expect(load.disabled).toBe(true);
  });

  it('lists the loaded plugins with their permissions and removes one', () => {
    useDevPluginStore.setState({ plugins: [{ url: 'http://localhost:1420', manifest: testManifest({ id: 'tech.zefra.a', name: 'A', permissions: ['storage', 'net:fetch'] }) }] });
    const view = mount(<DeveloperSection />);
    const row = view.q('[data-dev-plugin="tech.zefra.a"]')!;
    expect([...row.querySelectorAll('.plugin-permission')].map((b) => b.textContent)).toEqual(['storage', 'net:fetch']);
    expect(row.textContent).toContain('v1.0.0');
    act(() => row.querySelector('button')!.click());
    expect(useDevPluginStore.getState().plugins).toEqual([]);
    expect(view.host.textContent).toContain('No hay plugins cargados.');
  });
});

describe('where it shows', () => {
  it.each<[Channel['my_role'][], boolean]>([
    [[], false],
    [['member'], false],
    [['member', 'admin'], true],
    [['owner'], true],
  ])('with roles %j: %s', (roles, shown) => {
    expect(showsDeveloperSection(roles.map((r, i) => channel(`c${i}`, r)))).toBe(shown);
  });

  it('is registered while the user is owner or admin of some channel, under "Desarrollador"', () => {
    useChannelStore.setState({ channels: [channel('c1', 'member')] });
    registerPlugins();
    expect(useSettingsSections.getState().sections.developer).toBeUndefined();
    useChannelStore.setState({ channels: [channel('c1', 'member'), channel('c2', 'admin')] });
    expect(useSettingsSections.getState().sections.developer).toMatchObject({ group: 'Desarrollador', label: 'Plugins', crumb: 'Desarrollador', title: 'Desarrollador' });
    useChannelStore.setState({ channels: [channel('c1', 'member')] });
    expect(useSettingsSections.getState().sections.developer).toBeUndefined();
  });
});
