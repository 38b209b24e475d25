// Friends and direct messages in Chromium against the development service: a request accepted and
// a friend removed on both sides, the dock badge for unread messages, reading into an open window,
// and the ding that "No molestar" silences.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { rmSync } from 'node:fs';
import { browserUsers, buildUi, launchChromium, serveStatic, startService } from '../lib/ui-env.mjs';
import { SOUND_PROBE } from '../voice/voice-env.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function until(what, check, timeout = 10000) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(100);
  }
}

// A ding is the only mono buffer of about 0.74 s the program plays.
const dings = (page) => page.evaluate(() => window.__sounds.filter((s) => s.channels === 1 && s.seconds > 0.68 && s.seconds < 0.8).length);

describe('friends and direct messages', () => {
  let svc;
  let web;
  let uiDir;
  let browser;
  const users = {};

  let api;
  let rig;
  async function newUser(name) {
    const user = await rig.newUser(name);
    return { ...user, id: (await api(user.token, '/api/auth/me')).id };
  }

  const dockButton = (page) => page.locator('[data-dock="friends"]');
  const badge = (page) => dockButton(page).locator('.badge');
  const friendsWindow = (page) => page.locator('[data-module-id="friends"]');
  const dmWindow = (page, peer) => page.locator(`[data-module-id="dm:${peer.id}"]`);

  async function openFriends(page) {
    await page.mouse.move(640, 790);
    if ((await friendsWindow(page).count()) === 0) await dockButton(page).click();
    await friendsWindow(page).waitFor();
  }

  async function sendDm(from, to, text) {
    const input = dmWindow(from.page, to).locator('input');
    await input.fill(text);
    await input.press('Enter');
    await dmWindow(from.page, to).getByText(text).waitFor();
  }

  async function setStatus(page, status) {
    await page.locator('[data-own-picture]').click({ button: 'right' });
    await page.locator(`[data-status-menu] [data-status="${status}"]`).click();
    await page.locator(`[data-own-status="${status}"]`).waitFor();
  }

  before(async () => {
    svc = await startService();
    uiDir = buildUi(svc.origin);
    web = await serveStatic(uiDir);
    browser = await launchChromium();
    rig = browserUsers({ svc, web, browser, initScripts: [SOUND_PROBE] });
    api = rig.api;
    users.alice = await newUser('alice');
    users.bob = await newUser('bob');
    // The dock shows while a channel is selected.
    const channel = await api(users.alice.token, '/api/channels', 'POST', { name: 'Flota' });
    await api(users.bob.token, '/api/channels/join', 'POST', { invite_code: channel.invite_code });
    for (const { page } of Object.values(users)) {
      await page.reload();
      await page.locator(`[data-channel-id="${channel.id}"]`).click();
    }
  });

  after(async () => {
    await browser?.close();
    await web?.close();
    await svc?.stop();
    if (uiDir) rmSync(uiDir, { recursive: true, force: true });
  });

  test('a friend request raises the badge, and accepting it shows the friendship on both sides', async () => {
    const { alice, bob } = users;
    await openFriends(alice.page);
    await friendsWindow(alice.page).getByText('Todavía no tienes amigos agregados.', { exact: false }).waitFor();
    await friendsWindow(alice.page).getByPlaceholder('Añadir por nombre de usuario…').fill('nadie');
    await friendsWindow(alice.page).getByRole('button', { name: '+' }).click();
    await friendsWindow(alice.page).locator('.friends-add .err').waitFor();
    await friendsWindow(alice.page).getByPlaceholder('Añadir por nombre de usuario…').fill('bob');
    await friendsWindow(alice.page).getByRole('button', { name: '+' }).click();
    await friendsWindow(alice.page).getByText('Solicitud enviada').waitFor();
    await friendsWindow(alice.page).locator('[data-section="outgoing"] [data-request="bob"]').waitFor();

    await until('the request badge', async () => (await badge(bob.page).count()) === 1 && (await badge(bob.page).textContent()) === '1');
    await openFriends(bob.page);
    await friendsWindow(bob.page).locator('[data-section="incoming"] [data-request="alice"]').getByRole('button', { name: 'Aceptar' }).click();
    await friendsWindow(bob.page).locator('[data-friend="alice"]').waitFor();
    await friendsWindow(alice.page).locator('[data-friend="bob"]').waitFor();
    assert.equal(await friendsWindow(alice.page).locator('[data-section="outgoing"]').count(), 0);
    assert.equal(await badge(bob.page).count(), 0);
  });

  test('a message to a closed window raises the badge and dings; opening the window reads it', async () => {
    const { alice, bob } = users;
    const before = await dings(bob.page);
    await friendsWindow(alice.page).locator('[data-friend="bob"]').getByTitle('Mensaje directo').click();
    await dmWindow(alice.page, bob).getByText('Aún no hay mensajes. Di hola 👋').waitFor();
    await sendDm(alice, bob, 'hola bob');

    await until('the unread badge', async () => (await badge(bob.page).count()) === 1 && (await badge(bob.page).textContent()) === '1');
    await until('the ding', async () => (await dings(bob.page)) === before + 1);
    const listed = await api(bob.token, '/api/dms/conversations');
    assert.deepEqual(listed.map((c) => [c.username, c.unread]), [['alice', 1]]);
    assert.equal(await friendsWindow(bob.page).locator('[data-friend="alice"] .friend-dm .badge').textContent(), '1');

    await friendsWindow(bob.page).locator(`[data-conversation="${alice.id}"]`).click();
    await dmWindow(bob.page, alice).getByText('hola bob').waitFor();
    await until('the badge to clear', async () => (await badge(bob.page).count()) === 0);
    await until('the service to count it read', async () => (await api(bob.token, '/api/dms/conversations'))[0].unread === 0);
  });

  test('a message into an open window is read at once and does not count', async () => {
    const { alice, bob } = users;
    await sendDm(alice, bob, '¿me lees?');
    await dmWindow(bob.page, alice).getByText('¿me lees?').waitFor();
    // Unread on the service until the open window answers with "dm:read".
    await until('the service to count it read', async () => (await api(bob.token, '/api/dms/conversations'))[0].unread === 0);
    assert.equal(await badge(bob.page).count(), 0);
    assert.equal(await friendsWindow(bob.page).locator(`[data-conversation="${alice.id}"] .conversation-unread`).count(), 0);
    // Own messages show as such in the sender's list.
    assert.equal(await friendsWindow(alice.page).locator(`[data-conversation="${bob.id}"] .conversation-last`).textContent(), 'Tú: ¿me lees?');
    assert.equal(await friendsWindow(alice.page).locator(`[data-conversation="${bob.id}"] .friend-name`).textContent(), 'bob');
  });

  test('"No molestar" silences the ding of a direct message', async () => {
    const { alice, bob } = users;
    const before = await dings(bob.page);
    await setStatus(bob.page, 'dnd');
    await sendDm(alice, bob, 'en silencio');
    await dmWindow(bob.page, alice).getByText('en silencio').waitFor();
    await setStatus(bob.page, 'online');
    // Beyond the 400 ms spacing of dings: a ding for the silenced message would have started by now.
    await sleep(500);
    assert.equal(await dings(bob.page), before);
    await sendDm(alice, bob, 'con sonido');
    await dmWindow(bob.page, alice).getByText('con sonido').waitFor();
    await until('the ding after "Disponible"', async () => (await dings(bob.page)) === before + 1);
  });

  test('removing a friend updates both sides', async () => {
    const { alice, bob } = users;
    // The direct-message window may stand over the friends window by now.
    await friendsWindow(alice.page).locator('[data-friend="bob"]').getByTitle('Eliminar amigo').dispatchEvent('click');
    await alice.page.getByRole('alertdialog', { name: '¿Eliminar a bob de tus amigos?' }).getByRole('button', { name: 'Aceptar' }).click();
    await friendsWindow(alice.page).locator('[data-friend="bob"]').waitFor({ state: 'detached' });
    await friendsWindow(bob.page).locator('[data-friend="alice"]').waitFor({ state: 'detached' });
    await friendsWindow(bob.page).getByText('Todavía no tienes amigos agregados.', { exact: false }).waitFor();
  });
});
