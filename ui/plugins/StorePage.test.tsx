import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Channel } from '../core/api/types';
import { useAuthStore } from '../core/stores/authStore';
import { mountAsync, settle } from '../core/testing/mount';
import { ConfirmDialog } from '../core/ui/confirm';
import { useChannelStore } from '../community/channels/channelStore';
import type { PluginInstall } from './installs';
import { usePluginInstallStore } from './pluginInstallStore';
import { StorePage } from './StorePage';
import { ChannelRail } from '../community/channels/ChannelRail';
import { usePageStore } from '../core/stores/pageStore';
import { installConfirmation } from './storeText';
import { fakeService, type Route } from './testing/fakeService';
import { testManifest } from './testing/fakeBridge';

const channel = (my_role: Channel['my_role']): Channel => ({ id: 'c1', name: 'Escuadra', image_url: null, invite_code: 'x', owner_id: 'u0', my_role, is_owner: my_role === 'owner' });

const listings = [
  { id: 'tech.zefra.roster', name: 'Tripulación', version: '1.0.0', author: 'Zefra', description: 'Roles de la tripulación', tier: 'official', revoked: false },
  { id: 'tech.zefra.timer', name: 'Temporizador', version: '1.0.0', author: 'Zefra', description: '', tier: 'verified', revoked: false },
  { id: 'tech.zefra.bad', name: 'Malo', version: '0.1.0', author: 'Alguien', description: 'Revocado', tier: 'community', revoked: true },
];

const rosterManifest = {
  id: 'tech.zefra.roster', name: 'Tripulación', version: '1.0.2', apiVersion: 1, entry: 'index.html', surfaces: ['canvas'],
  permissions: ['members:read', 'storage', 'net:fetch'], netAllowlist: ['*.robertsspaceindustries.com', 'api.example.com'],
};

const installed = (pluginId: string, enabled: boolean): PluginInstall => ({
  serverId: 'c1', pluginId, version: '1.0.0', enabled, baseUrl: `http://127.0.0.1:8788/${pluginId}/1.0.0`, manifest: testManifest({ id: pluginId }),
});

async function open(role: Channel['my_role'], routes: Record<string, Route> = {}) {
  useChannelStore.setState({ channels: [channel(role)], selectedChannelId: 'c1' });
  const svc = fakeService({ 'GET /api/plugins': { body: listings }, ...routes });
  const view = await mountAsync(
    <>
      <StorePage />
      <ConfirmDialog />
    </>,
  );
  await settle();
  const row = (id: string) => view.q(`[data-plugin-listing="${id}"]`)!;
  const button = (id: string, text: string) => [...row(id).querySelectorAll('button')].find((b) => b.textContent === text) as HTMLButtonElement | undefined;
  const click = async (b: HTMLElement | undefined) => {
    await act(async () => b!.click());
    await settle();
  };
  const confirmButton = (text: string) => [...document.querySelectorAll('.confirm button')].find((b) => b.textContent === text) as HTMLButtonElement | undefined;
  return { view, svc, row, button, click, confirmButton, error: () => view.q('.plugin-error')?.textContent ?? null };
}

beforeEach(() => {
  useAuthStore.setState({ token: 'tok' });
  usePluginInstallStore.setState({ installs: [] });
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('the store page', () => {
  it('asks for a channel when none is selected', async () => {
    useChannelStore.setState({ selectedChannelId: null });
    fakeService({});
    const view = await mountAsync(<StorePage />);
    expect(view.q('.page-head')?.textContent).toBe('VolverStore de plugins');
    expect(view.host.textContent).toContain('Seleccioná un canal para gestionar sus plugins.');
  });

  it('lists the catalogue with badges and what is installed here', async () => {
    usePluginInstallStore.setState({ installs: [installed('tech.zefra.timer', false), { ...installed('tech.zefra.roster', true), serverId: 'c2' }] });
    const t = await open('owner');
    expect(t.view.host.textContent).toContain('Canal: Escuadra · Podés instalar y activar plugins (sos admin)');
    expect(t.view.host.textContent).toContain('Las instalaciones son por canal y las ven todos sus miembros.');
    expect([...t.view.host.querySelectorAll('.plugin-badge')].map((b) => b.textContent)).toEqual(['OFICIAL', 'VERIFICADO', 'COMUNIDAD', 'REVOCADO']);
    expect(t.row('tech.zefra.roster').textContent).toContain('v1.0.0 · Zefra');
    expect(t.row('tech.zefra.roster').textContent).toContain('Roles de la tripulación');
    // Installed in another channel only: installable here.
    expect(t.button('tech.zefra.roster', 'Instalar')?.title).toBe('Instalar en este canal');
    expect(t.row('tech.zefra.timer').textContent).toContain('○ Instalado (desactivado)');
    expect([...t.row('tech.zefra.timer').querySelectorAll('button')].map((b) => b.textContent)).toEqual(['Activar', 'Quitar']);
    expect(t.row('tech.zefra.bad').querySelectorAll('button')).toHaveLength(0);
  });

  it('leaves the buttons disabled for a member', async () => {
    usePluginInstallStore.setState({ installs: [installed('tech.zefra.timer', true)] });
    const t = await open('member');
    expect(t.view.host.textContent).toContain('Canal: Escuadra · Solo los admins del canal instalan o activan');
    expect(t.button('tech.zefra.roster', 'Instalar')).toMatchObject({ disabled: true, title: 'Solo admins' });
    expect(t.row('tech.zefra.timer').textContent).toContain('● Activado en este canal');
    expect(t.button('tech.zefra.timer', 'Desactivar')?.disabled).toBe(true);
    expect(t.button('tech.zefra.timer', 'Quitar')?.disabled).toBe(true);
  });

  it('says why the catalogue did not load', async () => {
    const t = await open('admin', { 'GET /api/plugins': { status: 500, body: { error: 'Servicio caído' } } });
    expect(t.view.host.textContent).toContain('No pude cargar el catálogo: Servicio caído');
  });
});

describe('installing', () => {
  it('checks the manifest, lists what the plugin may do, and installs the manifest\'s version', async () => {
    let answerManifest: (a: { body: unknown }) => void = () => {};
    const t = await open('admin', {
      'GET /api/plugins/tech.zefra.roster/manifest': () => new Promise((r) => (answerManifest = r)),
      'POST /api/channels/c1/plugins': (body) => ({ status: 201, body: { channelId: 'c1', ...(body as object), enabled: true, baseUrl: 'http://127.0.0.1:8788/tech.zefra.roster/1.0.2', manifest: rosterManifest, revoked: false } }),
    });
    await t.click(t.button('tech.zefra.roster', 'Instalar'));
    expect(t.button('tech.zefra.roster', 'Verificando…')).toBeDefined();
    await act(async () => answerManifest({ body: { manifest: rosterManifest } }));
    await settle();
    const dialog = document.querySelector('.confirm')!;
    expect(dialog.querySelector('p')?.textContent).toBe('Instalar Tripulación');
    expect([...dialog.querySelectorAll('.confirm-details > div')].map((d) => d.textContent)).toEqual([
      'v1.0.2 · en Escuadra',
      'Este plugin podrá:',
      '· Mostrar su ventana en el canvas',
      '· Ver la lista de miembros del servidor (members:read)',
      '· Guardar datos propios en este servidor (cuota 1 MB) (storage)',
      '· Conectarse a internet (solo a sus dominios declarados) (net:fetch)',
      'Dominios: *.robertsspaceindustries.com, api.example.com',
    ]);
    await t.click(t.confirmButton('Instalar y activar'));
    expect(t.svc.calls.find((c) => c.route === 'POST /api/channels/c1/plugins')?.body).toEqual({ pluginId: 'tech.zefra.roster', version: '1.0.2' });
    expect(t.row('tech.zefra.roster').textContent).toContain('● Activado en este canal');
  });

  it('installs nothing when cancelled', async () => {
    const t = await open('admin', { 'GET /api/plugins/tech.zefra.roster/manifest': { body: { manifest: rosterManifest } } });
    await t.click(t.button('tech.zefra.roster', 'Instalar'));
    await t.click(t.confirmButton('Cancelar'));
    expect(document.querySelector('.confirm')).toBeNull();
    expect(t.svc.routes()).not.toContain('POST /api/channels/c1/plugins');
    expect(t.error()).toBeNull();
    expect(t.button('tech.zefra.roster', 'Instalar')).toBeDefined();
  });

  it.each<[string, Record<string, Route>, string]>([
    ['a manifest of another plugin', { 'GET /api/plugins/tech.zefra.roster/manifest': { body: { manifest: { ...rosterManifest, id: 'tech.zefra.other' } } } }, 'El manifest del catálogo (tech.zefra.other) no coincide con el listing (tech.zefra.roster)'],
    ['an invalid manifest', { 'GET /api/plugins/tech.zefra.roster/manifest': { body: { manifest: { ...rosterManifest, surfaces: [] } } } }, 'Manifest inválido:\n· surfaces: surfaces no puede estar vacío'],
    ['a failed manifest request', { 'GET /api/plugins/tech.zefra.roster/manifest': { status: 404, body: { error: 'Plugin no encontrado' } } }, 'No pude obtener el manifest del catálogo: Plugin no encontrado'],
  ])('refuses %s before asking', async (_label, routes, error) => {
    const t = await open('admin', routes);
    await t.click(t.button('tech.zefra.roster', 'Instalar'));
    expect(document.querySelector('.confirm')).toBeNull();
    expect(t.error()).toBe(error);
  });

  it('shows the service\'s refusal of the install', async () => {
    const t = await open('admin', {
      'GET /api/plugins/tech.zefra.roster/manifest': { body: { manifest: rosterManifest } },
      'POST /api/channels/c1/plugins': { status: 409, body: { error: 'El plugin fue revocado' } },
    });
    await t.click(t.button('tech.zefra.roster', 'Instalar'));
    await t.click(t.confirmButton('Instalar y activar'));
    expect(t.error()).toBe('No se pudo instalar: El plugin fue revocado');
  });

  it('says so when a plugin asks for nothing', () => {
    expect(installConfirmation(testManifest({ name: 'Nada', version: '2.0.0' }), 'Canal').lines).toEqual([
      'v2.0.0 · en Canal', 'Este plugin podrá:', '· Mostrar su ventana en el canvas', '· Nada más — no pide ningún permiso',
    ]);
    expect(installConfirmation(testManifest({ permissions: ['net:fetch'] }), 'C').lines).not.toContainEqual(expect.stringMatching(/^Dominios/));
  });
});

describe('switching and removing', () => {
  it('runs one action at a time, and clears the last error when the next starts', async () => {
    usePluginInstallStore.setState({ installs: [installed('tech.zefra.timer', true)] });
    let answer: (a: { status: number; body?: unknown }) => void = () => {};
    const t = await open('admin', { 'PATCH /api/channels/c1/plugins/tech.zefra.timer': () => new Promise((r) => (answer = r)) });
    const off = t.button('tech.zefra.timer', 'Desactivar')!;
    await t.click(off);
    await t.click(off);
    await t.click(t.button('tech.zefra.timer', 'Quitar'));
    expect(t.svc.routes().filter((r) => r !== 'GET /api/plugins')).toEqual(['PATCH /api/channels/c1/plugins/tech.zefra.timer']);
    await act(async () => answer({ status: 403, body: { error: 'No tenés permiso' } }));
    await settle();
    expect(t.error()).toBe('No se pudo desactivar: No tenés permiso');

    t.svc.calls.length = 0;
    await t.click(t.button('tech.zefra.timer', 'Desactivar'));
    expect(t.error()).toBeNull();
    await act(async () => answer({ status: 204 }));
    await settle();
    expect(t.row('tech.zefra.timer').textContent).toContain('○ Instalado (desactivado)');
  });

  it.each<[string, string, string]>([
    ['Activar', 'PATCH', 'No se pudo activar: Sin permiso'],
    ['Quitar', 'DELETE', 'No se pudo quitar: Sin permiso'],
  ])('%s shows the refusal', async (label, method, error) => {
    usePluginInstallStore.setState({ installs: [installed('tech.zefra.timer', false)] });
    const t = await open('admin', { [`${method} /api/channels/c1/plugins/tech.zefra.timer`]: { status: 403, body: { error: 'Sin permiso' } } });
    await t.click(t.button('tech.zefra.timer', label));
    expect(t.error()).toBe(error);
    expect(usePluginInstallStore.getState().installs).toHaveLength(1);
  });

  it('removes an installed plugin', async () => {
    usePluginInstallStore.setState({ installs: [installed('tech.zefra.timer', true)] });
    const t = await open('owner', { 'DELETE /api/channels/c1/plugins/tech.zefra.timer': { status: 204 } });
    await t.click(t.button('tech.zefra.timer', 'Quitar'));
    expect(usePluginInstallStore.getState().installs).toEqual([]);
    expect(t.button('tech.zefra.timer', 'Instalar')).toBeDefined();
  });
});

describe('the rail button', () => {
  it('opens the store for the selected channel and is disabled without one', async () => {
    useChannelStore.setState({ channels: [channel('member')], selectedChannelId: null });
    const view = await mountAsync(<ChannelRail />);
    const button = () => view.q<HTMLButtonElement>('[data-store-button]')!;
    expect(button()).toMatchObject({ title: 'Store de plugins (elegí un canal)', disabled: true });
    await act(async () => useChannelStore.setState({ selectedChannelId: 'c1' }));
    expect(button()).toMatchObject({ title: 'Store de plugins', disabled: false });
    await act(async () => button().click());
    expect(usePageStore.getState().page).toBe('store');
    usePageStore.getState().setPage('main');
  });
});
