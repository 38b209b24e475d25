// Plugins end to end against the development service and its plugin origin. In Debian's Chromium:
// an admin installs the crew roster after a confirmation that lists its permissions, a member's
// dock gains it live, the frame lists the members and keeps an assignment across reloads,
// disabling removes it for both, and a revocation reaches everyone; a probe plugin cannot reach
// the program's page or storage and is refused an undeclared permission and calls past the
// budget; a page that never answers the handshake shows the error and recovers with "Recargar
// plugin". In the desktop host: the roster completes its handshake under the program's policy.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { cpSync, mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { HOST_PLUGIN_PORT, HOST_SERVICE_PORT, hostServiceUnavailable, launchHost, repoRoot } from '../lib/host.mjs';
import { serviceCall, signInHost } from '../lib/host-session.mjs';
import { browserUsers, buildUi, launchChromium, selectChannel, serveStatic, startService } from '../lib/ui-env.mjs';
import { until } from '../lib/wait.mjs';

const ROSTER = 'tech.zefra.crew-roster';
const PROBE = 'tech.zefra.test-probe';
const SILENT = 'tech.zefra.test-silent';
const ADMIN_TOKEN = 'test-admin-token-0123456789';

/** The repository's plugins and the test's own, each probe with the example's bridge script. */
function pluginFolder() {
  const dir = mkdtempSync(join(tmpdir(), 'zefra-plugins-'));
  cpSync(join(repoRoot, 'plugins'), dir, { recursive: true });
  const fixtures = join(repoRoot, 'tests/ui/plugin-fixtures');
  cpSync(fixtures, dir, { recursive: true });
  for (const id of readdirSync(fixtures)) cpSync(join(repoRoot, 'plugins', ROSTER, '1.0.0', 'zefra-bridge.js'), join(dir, id, '1.0.0', 'zefra-bridge.js'));
  return dir;
}

describe('plugins', () => {
  let svc;
  let web;
  let uiDir;
  let plugins;
  let browser;
  let rig;
  let channel;
  let hostSkip;
  let host;
  const users = {};

  const frameOf = (page, id) => page.frameLocator(`[data-module-id="plugin:${id}:${channel.id}"] iframe`);
  const dockEntry = (page, id) => page.locator(`[data-dock="${id}"]`);

  async function showDock(page) {
    await page.mouse.move(640, 790); // the dock shows near the bottom of the window
    await page.locator('[data-dock="voice-rooms"]').waitFor();
  }

  async function openStore(page) {
    await page.locator('[data-store-button]').click();
    await page.locator('[data-page="store"]').waitFor();
  }

  async function install(page, id) {
    await page.locator(`[data-plugin-listing="${id}"]`).getByRole('button', { name: 'Instalar' }).click();
    const dialog = page.locator('[role="alertdialog"]');
    await dialog.waitFor();
    const text = await dialog.innerText();
    await dialog.getByRole('button', { name: 'Instalar y activar' }).click();
    await page.locator(`[data-plugin-listing="${id}"]`).getByText('● Activado en este canal').waitFor({ timeout: 10000 });
    return text;
  }

  const back = (page) => page.getByRole('button', { name: 'Volver' }).click();

  before(async () => {
    hostSkip = await hostServiceUnavailable();
    plugins = pluginFolder();
    svc = await startService({
      ...(hostSkip ? {} : { port: HOST_SERVICE_PORT }),
      pluginPort: hostSkip ? 0 : HOST_PLUGIN_PORT,
      env: { ZEFRA_PLUGINS_DIR: plugins, ZEFRA_ADMIN_TOKEN: ADMIN_TOKEN },
    });
    uiDir = buildUi(svc.origin);
    web = await serveStatic(uiDir);
    browser = await launchChromium();
    rig = browserUsers({ svc, web, browser });
    for (const name of ['alice', 'bob']) users[name] = await rig.newUser(name);
    channel = await rig.api(users.alice.token, '/api/channels', 'POST', { name: 'Escuadra Plugins' });
    await rig.api(users.bob.token, '/api/channels/join', 'POST', { invite_code: channel.invite_code });
    await selectChannel([users.alice.page, users.bob.page], channel.id);
  });

  after(async () => {
    await host?.stop();
    await browser?.close();
    await web?.close();
    await svc?.stop();
    for (const dir of [uiDir, plugins]) if (dir) rmSync(dir, { recursive: true, force: true });
  });

  test("an admin installs the roster, a member's dock gains it live, its assignment is kept across reloads, and disabling and revoking take it away", async () => {
    const alice = users.alice.page;
    const bob = users.bob.page;
    await showDock(bob);
    assert.equal(await dockEntry(bob, ROSTER).count(), 0);

    await openStore(alice);
    const confirmation = await install(alice, ROSTER);
    assert.match(confirmation, /Instalar Tripulación/);
    assert.match(confirmation, /Ver la lista de miembros del servidor \(members:read\)/);
    assert.match(confirmation, /Guardar datos propios en este servidor \(cuota 1 MB\) \(storage\)/);
    await back(alice);

    // No reload on bob's side: the install reaches his dock through the service's notice.
    await showDock(bob);
    await dockEntry(bob, ROSTER).waitFor({ timeout: 10000 });
    await dockEntry(bob, ROSTER).click();
    const roster = frameOf(bob, ROSTER);
    await roster.locator('li.member').nth(1).waitFor({ timeout: 15000 });
    assert.deepEqual((await roster.locator('li.member .name').allInnerTexts()).sort(), ['alice', 'bob']);
    await roster.getByLabel('Puesto de alice').fill('Piloto');
    await roster.getByRole('button', { name: 'Guardar' }).click();
    await bob.getByText('Tripulación guardada: 1 puesto asignado').waitFor({ timeout: 10000 });

    await bob.reload();
    await bob.locator(`[data-module-id="plugin:${ROSTER}:${channel.id}"]`).waitFor({ timeout: 15000 });
    await until(async () => (await frameOf(bob, ROSTER).getByLabel('Puesto de alice').inputValue().catch(() => '')) === 'Piloto', 15000);

    // Disabled by the admin: gone from both docks, and bob's window closes.
    await openStore(alice);
    await alice.locator(`[data-plugin-listing="${ROSTER}"]`).getByRole('button', { name: 'Desactivar' }).click();
    await alice.locator(`[data-plugin-listing="${ROSTER}"]`).getByText('○ Instalado (desactivado)').waitFor({ timeout: 10000 });
    await bob.locator(`[data-module-id="plugin:${ROSTER}:${channel.id}"]`).waitFor({ state: 'detached', timeout: 10000 });
    await back(alice);
    for (const page of [alice, bob]) {
      await showDock(page);
      assert.equal(await dockEntry(page, ROSTER).count(), 0);
    }

    // Enabled again, then revoked by the service's administration: gone everywhere, marked in the store.
    await openStore(alice);
    await alice.locator(`[data-plugin-listing="${ROSTER}"]`).getByRole('button', { name: 'Activar' }).click();
    await back(alice);
    await showDock(bob);
    await dockEntry(bob, ROSTER).waitFor({ timeout: 10000 });
    const revoked = await fetch(`${svc.origin}/api/admin/plugins/${ROSTER}/revocation`, { method: 'PUT', headers: { authorization: `Bearer ${ADMIN_TOKEN}` } });
    assert.ok(revoked.ok, `revocation: ${revoked.status}`);
    await until(async () => {
      await showDock(bob);
      return (await dockEntry(bob, ROSTER).count()) === 0;
    }, 10000);
    await openStore(alice);
    await alice.locator(`[data-plugin-listing="${ROSTER}"]`).getByText('REVOCADO').waitFor({ timeout: 10000 });
    await back(alice);
    const restored = await fetch(`${svc.origin}/api/admin/plugins/${ROSTER}/revocation`, { method: 'DELETE', headers: { authorization: `Bearer ${ADMIN_TOKEN}` } });
    assert.ok(restored.ok, `restore: ${restored.status}`);
  });

  test('a probe plugin cannot reach the page or its storage, and is refused an undeclared permission and calls past the budget', async () => {
    const alice = users.alice.page;
    await openStore(alice);
    const confirmation = await install(alice, PROBE);
    assert.match(confirmation, /Nada más — no pide ningún permiso/);
    await back(alice);
    await showDock(alice);
    await dockEntry(alice, PROBE).click();
    const probe = frameOf(alice, PROBE);
    await probe.locator('#state', { hasText: 'listo' }).waitFor({ timeout: 20000 });
    const found = JSON.parse(await probe.locator('body').getAttribute('data-found'));
    assert.equal(found.parentDocument, 'blocked');
    assert.equal(found.storage, 'blocked');
    assert.equal(found.storageCall, 'permission-denied');
    // 60 calls in 10 s: the storage call and 59 more pass, the rest are refused.
    assert.equal(found.calls.filter((c) => c === 'ok').length, 59);
    assert.ok(found.calls.slice(59).every((c) => c === 'rate-limited'), JSON.stringify(found.calls.slice(55)));
    // The program's own frame still stands.
    assert.equal(await alice.locator(`[data-plugin-frame="${PROBE}"]`).getAttribute('data-phase'), 'running');
  });

  test('a page that never answers the handshake shows the error after 15 s and recovers with "Recargar plugin"', async () => {
    const alice = users.alice.page;
    await openStore(alice);
    await install(alice, SILENT);
    await back(alice);
    await showDock(alice);
    await dockEntry(alice, SILENT).click();
    const frame = alice.locator(`[data-plugin-frame="${SILENT}"]`);
    await frame.and(alice.locator('[data-phase="loading"]')).waitFor();
    await frame.and(alice.locator('[data-phase="error"]')).waitFor({ timeout: 20000 });
    await frame.getByText('No se pudo cargar el plugin').waitFor();
    await frame.getByRole('button', { name: 'Recargar plugin' }).click();
    await frame.and(alice.locator('[data-phase="loading"]')).waitFor();
    // This time the page says it is ready.
    await until(async () => frameOf(alice, SILENT).locator('body').evaluate(() => typeof window.ZefraBridge === 'object').catch(() => false), 10000);
    await frameOf(alice, SILENT).locator('body').evaluate(() => window.ZefraBridge.start());
    await frame.and(alice.locator('[data-phase="running"]')).waitFor({ timeout: 5000 });
  });

  test('inside the desktop host: the roster loads under the program policy and completes its handshake', async (t) => {
    if (hostSkip) return t.skip(hostSkip);
    host = await launchHost({ binary: 'src/host/zefra', env: { QTWEBENGINE_CHROMIUM_FLAGS: '--disable-gpu' } });
    const hp = host.page;
    const token = await signInHost(host, 'hana');
    await serviceCall(svc.origin, token, '/api/channels/join', 'POST', { invite_code: channel.invite_code });
    await hp.evaluate(`window.__beforeReload = true; location.reload(); true`);
    await hp.waitFor(`!window.__beforeReload && !!document.querySelector('[data-channel-id="${channel.id}"]')`, 15000);
    await hp.evaluate(`document.querySelector('[data-channel-id="${channel.id}"]').click(), true`);
    await hp.waitFor(`!!document.querySelector('[data-dock="${ROSTER}"]')`, 15000);
    await hp.evaluate(`document.querySelector('[data-dock="${ROSTER}"]').click(), true`);
    await hp.waitFor(`document.querySelector('[data-plugin-frame="${ROSTER}"]')?.dataset.phase === 'running'`, 20000);
  });
});
