// The built interface inside the real desktop host: sign in through the popup, restart the host,
// and find the session restored from the credential store (the token never in web storage).
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { findWindows, HOST_SERVICE_PORT, hostServiceUnavailable, launchHost, repoRoot } from '../lib/host.mjs';
import { startService } from '../lib/ui-env.mjs';

let svc;
let dataHome;
let host;
let skip = null;

before(async () => {
  skip = await hostServiceUnavailable();
  if (skip) return;
  svc = await startService({ port: HOST_SERVICE_PORT });
  dataHome = mkdtempSync(join(tmpdir(), 'zefra-host-session-'));
});

after(async () => {
  await host?.stop();
  await svc?.stop();
  if (dataHome) rmSync(dataHome, { recursive: true, force: true });
});

test('signs in inside the host and restores the session after a restart', async (t) => {
  if (skip) return t.skip(skip);
  host = await launchHost({ binary: 'src/host/zefra', dataHome });
  await host.page.waitFor(`!!Array.from(document.querySelectorAll('button')).find((b) => b.textContent.includes('Continuar con Google'))`);
  await host.page.evaluate(`Array.from(document.querySelectorAll('button')).find((b) => b.textContent.includes('Continuar con Google')).click()`);

  const popup = await host.pageFor((p) => p.url.includes('/api/auth/google/start?session_id='));
  await popup.waitFor(`!!document.querySelector('input[name=username]')`);
  await popup.evaluate(`(() => { document.querySelector('input[name=username]').value = 'hostuser'; document.querySelector('form').submit(); return true; })()`);
  popup.close();

  await host.page.waitFor(`!!document.querySelector('[title="Crear canal"]')`, 15000);
  const stored = await host.page.evaluate(`(async () => ({
    keyring: await window.__ZEFRA_HOST__.invoke('auth_token_get'),
    web: localStorage.getItem('zefra-auth-token-web'),
    auth: localStorage.getItem('zefra-auth'),
    title: document.title,
  }))()`);
  assert.ok(typeof stored.keyring === 'string' && stored.keyring.length > 10);
  assert.equal(stored.web, null);
  assert.equal(JSON.parse(stored.auth).state.user.username, 'hostuser');
  assert.ok(!stored.auth.includes(stored.keyring));
  assert.equal(stored.title, 'Zefra DoZA');
  // The window's own title carries the version.
  const version = JSON.parse(readFileSync(join(repoRoot, 'package.json'), 'utf8')).version;
  for (let i = 0; i < 50 && findWindows(`Zefra DoZA - ${version}`).length === 0; i++) await new Promise((r) => setTimeout(r, 100));
  assert.equal(findWindows(`Zefra DoZA - ${version}`).length, 1);
  // No web banner inside the host.
  assert.equal(await host.page.evaluate(`!!document.querySelector('.web-banner')`), false);

  await host.stop();
  host = await launchHost({ binary: 'src/host/zefra', dataHome });
  await host.page.waitFor(`!!document.querySelector('[title="Crear canal"]')`, 15000);
  assert.equal(await host.page.evaluate(`document.body.innerText.includes('Continuar con Google')`), false);
  // The restored token is accepted by the service (the boot refresh did not sign out).
  await new Promise((r) => setTimeout(r, 1000));
  assert.equal(await host.page.evaluate(`!!document.querySelector('[title="Crear canal"]')`), true);
  assert.equal(await host.page.evaluate(`window.__ZEFRA_HOST__.invoke('auth_token_get')`), stored.keyring);
});
