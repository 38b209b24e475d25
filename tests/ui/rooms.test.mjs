// The interface in Debian's Chromium against the real development service: sign-in through the
// development Google page, channels, rooms, live occupancy, moderation, forced sign-out, profile.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { rmSync } from 'node:fs';
import { buildUi, launchChromium, serveStatic, signIn, startService } from '../lib/ui-env.mjs';

describe('interface against the development service', () => {
  let svc;
  let web;
  let uiDir;
  let browser;
  let alice;
  let bob;
  const warnings = { alice: [], bob: [] };

  async function newUser(name) {
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    const page = await context.newPage();
    page.on('console', (m) => {
      if (m.type() === 'warning' || m.type() === 'error') warnings[name]?.push(m.text());
    });
    await page.goto(`${web.origin}/`);
    await signIn(page, name);
    return page;
  }

  const roomRow = (page, name) => page.locator(`[data-room-name="${name}"]`);
  const currentRoom = (page) => page.locator('.room-row.current').getAttribute('data-room-name', { timeout: 10000 });

  async function openRooms(page) {
    await page.locator('[data-channel-id]').first().click();
    // The dock shows when the pointer comes near the bottom of the window.
    await page.mouse.move(640, 790);
    // A restored layout may already hold the window; the dock button toggles it.
    await page.locator('[data-dock="voice-rooms"]').waitFor();
    if ((await page.locator('[data-module-id="voice-rooms"]').count()) === 0) await page.locator('[data-dock="voice-rooms"]').click();
    await page.locator('[data-module-id="voice-rooms"]').waitFor();
  }

  before(async () => {
    svc = await startService();
    uiDir = buildUi(svc.origin);
    web = await serveStatic(uiDir);
    browser = await launchChromium();
  });

  after(async () => {
    await browser?.close();
    await web?.close();
    await svc?.stop();
    if (uiDir) rmSync(uiDir, { recursive: true, force: true });
  });

  test('the first user signs in and creates a channel with rooms', async () => {
    alice = await newUser('alice');
    // The token lives under the web key only; "zefra-auth" holds just the user.
    const stored = await alice.evaluate(() => [localStorage.getItem('zefra-auth'), localStorage.getItem('zefra-auth-token-web')]);
    assert.equal(JSON.parse(stored[0]).state.user.username, 'alice');
    assert.equal(JSON.parse(stored[0]).state.token, undefined);
    assert.ok(stored[1] && stored[1].length > 10);

    // The form stands whole beside the rail; Escape and a click outside close it.
    for (const close of [() => alice.keyboard.press('Escape'), () => alice.mouse.click(700, 400)]) {
      await alice.getByTitle('Crear canal').click();
      const form = alice.getByRole('dialog', { name: 'Crear canal' });
      const box = await form.boundingBox();
      assert.ok(box.x >= 72 && box.y >= 0 && box.x + box.width <= 1280 && box.y + box.height <= 800, JSON.stringify(box));
      assert.ok(await alice.getByRole('button', { name: 'Crear', exact: true }).isVisible());
      await close();
      await form.waitFor({ state: 'detached' });
    }
    assert.equal(await alice.locator('.rail').evaluate((r) => r.scrollWidth <= r.clientWidth), true);
    await alice.getByTitle('Crear canal').click();
    await alice.getByPlaceholder('Nombre del canal').fill('   ');
    await alice.getByRole('button', { name: 'Crear', exact: true }).click();
    assert.equal(await alice.locator('[data-channel-id]').count(), 0);
    await alice.getByPlaceholder('Nombre del canal').fill('Escuadra Norte');
    await alice.getByPlaceholder('Nombre del canal').press('Enter');
    await alice.locator('[data-channel-id]').first().waitFor();
    assert.equal((await alice.locator('[data-channel-id]').first().innerText()).trim(), 'ES');

    await alice.locator('[data-channel-id]').first().click({ button: 'right' });
    await alice.getByRole('button', { name: 'Ajustes del canal' }).click();
    const roots = alice.getByPlaceholder('Nueva sala raíz (ej: Carrack, Fleet Command…)');
    for (const name of ['Carrack', 'Lobby']) {
      await roots.fill(name);
      await roots.press('Enter');
      await alice.locator(`[data-room-editor="${name}"]`).waitFor();
    }
    const child = alice.getByPlaceholder('+ puesto en Carrack (Bridge, Engineering…)');
    await child.fill('Puente');
    await child.press('Enter');
    await alice.locator('[data-room-editor="Puente"]').waitFor();
    await alice.locator('[data-room-editor="Lobby"]').getByRole('button', { name: '⚓ Marcar mando' }).click();
    await alice.locator('[data-room-editor="Lobby"]').getByText('Mando general — siempre arriba').waitFor();
    // Marking another room moves the mark without a reload.
    await alice.locator('[data-room-editor="Carrack"]').getByRole('button', { name: '⚓ Marcar mando' }).click();
    await alice.locator('[data-room-editor="Carrack"]').getByText('Mando general — siempre arriba').waitFor();
    assert.equal(await alice.locator('[data-room-editor="Lobby"]').getByText('Mando general').count(), 0);
    await alice.locator('[data-room-editor="Lobby"]').getByRole('button', { name: '⚓ Marcar mando' }).click();
    await alice.locator('[data-room-editor="Lobby"]').getByText('Mando general — siempre arriba').waitFor();
    await alice.getByRole('button', { name: 'Volver' }).click();
  });

  test('a second user joins with the invite code; a wrong code shows the error', async () => {
    await alice.locator('[data-channel-id]').first().click({ button: 'right' });
    await alice.getByRole('button', { name: 'Ajustes del canal' }).click();
    const invite = await alice.locator('[data-invite-code]').innerText();
    await alice.getByRole('button', { name: 'Volver' }).click();

    bob = await newUser('bob');
    await bob.getByTitle('Unirse con código').click();
    await bob.getByPlaceholder('Código de invitación').fill('no-such-code');
    await bob.getByRole('button', { name: 'Unirse', exact: true }).click();
    await bob.locator('.rail-form .err').waitFor();
    assert.notEqual(await bob.locator('.rail-form .err').innerText(), '');
    await bob.getByPlaceholder('Código de invitación').fill(` ${invite} `);
    await bob.getByRole('button', { name: 'Unirse', exact: true }).click();
    await bob.locator('[data-channel-id]').first().waitFor();
  });

  test('rooms are listed command room first, and both users see occupancy live', async () => {
    await openRooms(alice);
    await openRooms(bob);
    const names = await bob.locator('.room-row').evaluateAll((rows) => rows.map((r) => r.getAttribute('data-room-name')));
    assert.deepEqual(names, ['Lobby', 'Carrack', 'Puente']);
    assert.match(await bob.locator('[data-room-name="Lobby"] .room-head').innerText(), /⚓/);

    await roomRow(alice, 'Carrack').click();
    assert.equal(await currentRoom(alice), 'Carrack');
    await roomRow(bob, 'Carrack').locator('[data-count]').filter({ hasText: '1' }).waitFor();
    await roomRow(bob, 'Carrack').locator('[data-chip="alice"]').waitFor();
    // The rail shows someone in voice.
    await bob.locator('.voice-dot').waitFor();

    await roomRow(bob, 'Carrack').click();
    assert.equal(await currentRoom(bob), 'Carrack');
    await roomRow(alice, 'Carrack').locator('[data-chip="bob"]').waitFor();
    await roomRow(alice, 'Carrack').locator('[data-count]').filter({ hasText: '2' }).waitFor();
  });

  test('the owner drags a member to another room and disconnects them', async () => {
    const chip = roomRow(alice, 'Carrack').locator('[data-chip="bob"]');
    const from = await chip.boundingBox();
    const to = await roomRow(alice, 'Lobby').boundingBox();
    // A press and release without moving 5 px is a click: nothing is sent.
    await alice.mouse.move(from.x + 10, from.y + 10);
    await alice.mouse.down();
    await alice.mouse.move(from.x + 12, from.y + 12);
    await alice.mouse.up();
    await new Promise((r) => setTimeout(r, 500));
    assert.equal(await currentRoom(bob), 'Carrack');

    await alice.mouse.move(from.x + 10, from.y + 10);
    await alice.mouse.down();
    await alice.mouse.move(from.x + 30, from.y + 30, { steps: 3 });
    await alice.locator('.drag-label').filter({ hasText: '↪ bob' }).waitFor();
    await alice.mouse.move(to.x + 40, to.y + to.height / 2, { steps: 5 });
    await alice.mouse.up();
    await bob.locator('.room-row.current[data-room-name="Lobby"]').waitFor({ timeout: 10000 });
    await roomRow(alice, 'Lobby').locator('[data-chip="bob"]').waitFor();

    await roomRow(alice, 'Lobby').click();
    await alice.locator('.room-row.current[data-room-name="Lobby"]').waitFor();
    await roomRow(alice, 'Lobby').locator('.chips [data-chip="bob"]').click({ button: 'right' });
    await alice.getByRole('button', { name: 'Desconectar de la sala' }).click();
    await bob.locator('.room-row.current').waitFor({ state: 'detached', timeout: 10000 });
    await roomRow(alice, 'Lobby').locator('[data-chip="bob"]').waitFor({ state: 'detached' });
  });

  test('a member without move permission cannot drag or disconnect', async () => {
    await roomRow(bob, 'Lobby').click();
    await bob.locator('.room-row.current[data-room-name="Lobby"]').waitFor();
    const chip = roomRow(bob, 'Lobby').locator('.chips [data-chip="alice"]');
    assert.doesNotMatch(await chip.getAttribute('title'), /Arrastra/);
    await chip.click({ button: 'right' });
    assert.equal(await bob.getByRole('button', { name: 'Desconectar de la sala' }).count(), 0);
  });

  test('a profile change reaches the other user in the room; a new token in the answer keeps the screens and the room', async () => {
    // The development service keeps the token on a profile change; a real one may hand out a new
    // one. Give bob a second token of his own and put it in the answer.
    const sessionId = `e2e-${Date.now()}-second-token`;
    await fetch(`${svc.origin}/api/auth/google/start?session_id=${sessionId}`);
    await fetch(`${svc.origin}/api/auth/google/complete`, {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ session_id: sessionId, username: 'bob' }),
    });
    const { token: secondToken } = await (await fetch(`${svc.origin}/api/auth/google/poll?session_id=${sessionId}`)).json();
    assert.ok(secondToken);
    await bob.route('**/api/auth/profile', async (route) => {
      const answer = await route.fetch();
      await route.fulfill({ response: answer, json: { ...(await answer.json()), token: secondToken } });
    });

    await bob.getByTitle('Perfil · Click derecho: cambiar estado').click();
    // Still in the room on a full-screen page: the compact voice bar says where.
    await bob.locator('[data-compact-voice-bar]').getByText('Lobby').waitFor();
    // Saving without changes sends nothing and only confirms.
    await bob.getByRole('button', { name: 'Guardar cambios' }).click();
    await bob.getByText('Actualizado').waitFor();
    await bob.getByText('Actualizado').waitFor({ state: 'hidden' });
    await bob.getByLabel('Nombre de usuario').fill('bobby');
    await bob.getByRole('button', { name: 'Guardar cambios' }).click();
    await bob.getByText('Actualizado').waitFor();
    assert.equal(await bob.evaluate(() => localStorage.getItem('zefra-auth-token-web')), secondToken);
    await roomRow(alice, 'Lobby').locator('.chips [data-chip="bobby"]').waitFor({ timeout: 10000 });
    await bob.unroute('**/api/auth/profile');
    await bob.getByRole('button', { name: 'Volver' }).click();
    // The connection followed the token and took bob back into his room.
    await bob.locator('.room-row.current[data-room-name="Lobby"]').waitFor({ timeout: 10000 });
  });

  test('roles: the owner creates a role, grants a permission and assigns it; the member gains the drag', async () => {
    await alice.locator('[data-channel-id]').first().click({ button: 'right' });
    await alice.getByRole('button', { name: 'Ajustes del canal' }).click();
    await alice.locator('.row[data-member="bobby"]').waitFor();
    await alice.getByRole('button', { name: '+ Crear rol' }).click();
    const role = alice.locator('[data-role="Nuevo rol"]');
    await role.getByLabel('Mover/desconectar de salas').check();
    await role.getByText('1 permiso', { exact: true }).waitFor();
    const assign = alice.locator('.row', { has: alice.getByText('bobby', { exact: true }) }).getByRole('button', { name: 'Nuevo rol' });
    await assign.click();
    await alice.waitForFunction(() => document.querySelector('button[aria-pressed="true"]'));
    const token = await alice.evaluate(() => localStorage.getItem('zefra-auth-token-web'));
    const channelId = await alice.locator('[data-channel-id]').first().getAttribute('data-channel-id');
    const roles = await (await fetch(`${svc.origin}/api/channels/${channelId}/member-roles`, { headers: { Authorization: `Bearer ${token}` } })).json();
    assert.equal(Object.values(roles).filter((ids) => ids.length === 1).length, 1);
    await alice.getByRole('button', { name: 'Volver' }).click();

    // Permissions come with the channel list, which loads when the main window opens; the
    // layout comes back from storage with the rooms window still open.
    await bob.reload();
    // The selected channel comes back with the page.
    await bob.locator('.rail-btn.selected[data-channel-id]').waitFor();
    await openRooms(bob);
    assert.equal(await bob.locator('[data-module-id]').count(), 1);
    await roomRow(bob, 'Lobby').click();
    await bob.locator('.room-row.current[data-room-name="Lobby"]').waitFor();
    await roomRow(bob, 'Lobby').locator('.chips [data-chip="alice"]').waitFor();
    assert.match(await roomRow(bob, 'Lobby').locator('.chips [data-chip="alice"]').getAttribute('title'), /Arrastra a otra sala para mover/);
  });

  test('canvas: wheel zoom, pinned modules stay put, dragging snaps to the grid, closing', async () => {
    const canvas = bob.locator('.canvas');
    const win = bob.locator('[data-module-id="voice-rooms"]');
    const box = await canvas.boundingBox();
    // An empty part of the canvas: windows now open from its top left corner.
    await bob.mouse.move(box.x + box.width * 0.75, box.y + box.height * 0.6);
    await bob.mouse.wheel(0, -100);
    await bob.waitForFunction(() => document.querySelector('.canvas').dataset.zoom === '1.100');
    await bob.getByRole('button', { name: '110%' }).click();
    await bob.waitForFunction(() => document.querySelector('.canvas').dataset.zoom === '1.000');
    // The zoom moved the view around the pointer; bring the window back into it.
    await bob.getByRole('button', { name: 'Volver al centro' }).click();

    const title = win.locator('.module-title .t');
    const before = await win.boundingBox();
    await win.getByTitle('Fijar posición').click();
    const t = await title.boundingBox();
    await bob.mouse.move(t.x + 10, t.y + 5);
    await bob.mouse.down();
    await bob.mouse.move(t.x + 110, t.y + 65, { steps: 4 });
    await bob.mouse.up();
    assert.deepEqual(await win.boundingBox(), before);

    await win.getByTitle('Desfijar posición').click();
    await bob.mouse.move(t.x + 10, t.y + 5);
    await bob.mouse.down();
    await bob.mouse.move(t.x + 113, t.y + 57, { steps: 4 });
    await bob.mouse.up();
    const after = await win.boundingBox();
    const pos = await bob.evaluate(() => JSON.parse(localStorage.getItem('zefra-canvas')).state.modules.find((m) => m.id === 'voice-rooms'));
    assert.equal(pos.x % 20, 0);
    assert.equal(pos.y % 20, 0);
    // Windows now open off the grid (8 px from the canvas edge), so the snap may take up to a whole step.
    assert.ok(Math.abs(after.x - before.x - 113) <= 20 && Math.abs(after.y - before.y - 57) <= 20, JSON.stringify({ before, after }));

    await win.hover();
    await win.getByTitle('Cerrar').click();
    await bob.getByText('Abre un módulo desde la barra lateral').waitFor();
  });

  test('a rejected token signs the user out once', async () => {
    const token = await alice.evaluate(() => localStorage.getItem('zefra-auth-token-web'));
    const res = await fetch(`${svc.origin}/api/auth/logout`, { method: 'POST', headers: { Authorization: `Bearer ${token}` } });
    assert.ok(res.ok);
    warnings.alice.length = 0;
    // Two REST calls with the revoked token.
    await alice.evaluate(() => {
      const b = document.querySelector('[data-channel-id]');
      b.dispatchEvent(new MouseEvent('click', { bubbles: true }));
      b.dispatchEvent(new MouseEvent('click', { bubbles: true }));
    });
    await alice.getByRole('button', { name: 'Continuar con Google' }).waitFor();
    await new Promise((r) => setTimeout(r, 500));
    assert.equal(warnings.alice.filter((w) => w.includes('[auth] token rechazado por el server (401) — logout forzado')).length, 1);
    assert.equal(await alice.evaluate(() => localStorage.getItem('zefra-auth-token-web')), null);
    // The other user is unaffected.
    assert.equal(await bob.getByRole('button', { name: 'Continuar con Google' }).count(), 0);
  });

  test('the room ends with the session: signing in again in the same tab joins no room', async () => {
    await openRooms(bob);
    await roomRow(bob, 'Lobby').locator('[data-chip="alice"]').waitFor({ state: 'detached', timeout: 10000 });
    const joins = [];
    alice.on('websocket', (ws) => ws.on('framesent', (f) => String(f.payload).includes('room:join') && joins.push(f.payload)));
    alice.on('request', (r) => (r.postData() ?? '').includes('room:join') && joins.push(r.postData()));

    const popupPromise = alice.waitForEvent('popup');
    await alice.getByRole('button', { name: 'Continuar con Google' }).click();
    const popup = await popupPromise;
    await popup.waitForLoadState();
    await popup.getByLabel('Nombre de usuario').fill('alice');
    await popup.getByRole('button', { name: 'Entrar' }).click();
    await alice.getByTitle('Crear canal').waitFor({ timeout: 15000 });
    await popup.close().catch(() => {});
    await alice.locator('[data-channel-id]').first().click();
    await new Promise((r) => setTimeout(r, 2000));
    assert.deepEqual(joins, []);
    assert.equal(await roomRow(bob, 'Lobby').locator('[data-chip="alice"]').count(), 0);
  });

  test('the audio settings show the live level against the gate threshold, with its light', async () => {
    // The meter reads the microphone every frame: the window must not be hidden behind another
    // (the sign-in popup of the test before), where Chromium stops drawing frames.
    await alice.bringToFront();
    await alice.getByTitle('Ajustes generales').click();
    await alice.locator('[data-gate-threshold]').waitFor();
    // The fake microphone beeps: the level crosses -40 dBFS and the light opens.
    await alice.locator('[data-gate-light="open"]').waitFor({ timeout: 10000 });
    const mark = await alice.locator('.gate-threshold').evaluate((el) => el.style.left);
    // -40 dBFS on the slider's scale, -60 to -10.
    assert.equal(Math.round(parseFloat(mark)), 40);
    await alice.keyboard.press('Escape');
    await alice.locator('[data-page="settings"]').waitFor({ state: 'detached' });
  });

  test('a kicked member is told, and the channel leaves their rail', async () => {
    const channelId = await alice.locator('[data-channel-id]').first().getAttribute('data-channel-id');
    await alice.locator('[data-channel-id]').first().click({ button: 'right' });
    await alice.getByRole('button', { name: 'Ajustes del canal' }).click();
    const invite = await alice.locator('[data-invite-code]').innerText();
    const carol = await newUser('carol');
    await carol.getByTitle('Unirse con código').click();
    await carol.getByPlaceholder('Código de invitación').fill(invite);
    await carol.getByRole('button', { name: 'Unirse', exact: true }).click();
    await carol.locator(`[data-channel-id="${channelId}"]`).waitFor();

    await alice.getByRole('button', { name: 'Volver' }).click();
    await alice.locator('[data-channel-id]').first().click({ button: 'right' });
    await alice.getByRole('button', { name: 'Ajustes del canal' }).click();
    const row = alice.locator('[data-member="carol"]');
    await row.getByRole('button', { name: 'Expulsar' }).click();
    await alice.getByRole('alertdialog', { name: '¿Expulsar a carol del canal?' }).getByRole('button', { name: 'Expulsar' }).click();
    await carol.locator(`[data-channel-id="${channelId}"]`).waitFor({ state: 'detached', timeout: 10000 });
    await carol.locator('[data-notice]').filter({ hasText: 'alice te quitó del canal Escuadra Norte' }).waitFor();
    await alice.getByRole('button', { name: 'Volver' }).click();
    await carol.context().close();
  });

  test('signing out asks in the program\'s own dialog', async () => {
    let nativeDialogs = 0;
    bob.on('dialog', (d) => {
      nativeDialogs++;
      void d.dismiss();
    });
    await bob.getByTitle('Perfil · Click derecho: cambiar estado').click();
    await bob.getByRole('button', { name: 'Cerrar sesión' }).click();
    const dialog = bob.getByRole('alertdialog', { name: '¿Cerrar sesión?' });
    await dialog.getByRole('button', { name: 'Cancelar' }).click();
    await dialog.waitFor({ state: 'detached' });
    assert.equal(await bob.getByRole('button', { name: 'Continuar con Google' }).count(), 0);
    await bob.getByRole('button', { name: 'Cerrar sesión' }).click();
    await dialog.getByRole('button', { name: 'Cerrar sesión' }).click();
    await bob.getByRole('button', { name: 'Continuar con Google' }).waitFor();
    assert.equal(nativeDialogs, 0);
  });
});
