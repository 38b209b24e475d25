// Channel and room chats in Debian's Chromium against the development service: messages both ways,
// history after a reload, the merge after a lost connection, messages kept unsent through an outage
// and retried, typing notices, room chats, deletion.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { rmSync } from 'node:fs';
import { browserUsers, buildUi, launchChromium, serveStatic } from '../lib/ui-env.mjs';
import { restartableService } from '../voice/voice-env.mjs';

describe('chat against the development service', () => {
  let svc;
  let web;
  let uiDir;
  let browser;
  let channel;
  let room;
  const users = {};

  let rig;
  let api;
  async function newUser(name) {
    users[name] = await rig.newUser(name);
    return users[name];
  }

  const chat = (page) => page.locator(`[data-module-id="channel-chat:${channel.id}"]`);
  const roomChat = (page) => page.locator(`[data-module-id="room-chat:${room.id}"]`);
  const texts = (win) => win.locator('[data-chat-message] .chat-text').allInnerTexts();

  async function showChannel(page) {
    await page.locator(`[data-channel-id="${channel.id}"]`).click();
    await page.mouse.move(640, 790); // the dock shows near the bottom of the window
    await page.locator('[data-dock="channel-chat"]').waitFor();
  }

  /** Opens the channel chat unless a restored layout already has it. */
  async function openChat(page) {
    await showChannel(page);
    if ((await chat(page).count()) === 0) await page.locator('[data-dock="channel-chat"]').click();
    await chat(page).waitFor();
  }

  /** Windows open over each other on the canvas; pressing a title brings that one to the front. */
  const front = (win) => win.dispatchEvent('pointerdown', { button: 0 });
  const header = (win) => win.locator('.chat-header > div').allTextContents();

  async function send(win, text) {
    await front(win);
    await win.locator('textarea').fill(text);
    await win.getByRole('button', { name: 'Enviar' }).click();
    // An accepted message empties the input.
    await win.page().waitForFunction((el) => el.value === '', await win.locator('textarea').elementHandle(), { timeout: 10000 });
  }

  /** Waits until the window shows exactly these texts, in this order. */
  async function expectTexts(win, expected) {
    await win.page().waitForFunction(
      ([sel, want]) => JSON.stringify([...document.querySelectorAll(`${sel} [data-chat-message] .chat-text`)].map((e) => e.textContent)) === JSON.stringify(want),
      [`[data-module-id="${await win.getAttribute('data-module-id')}"]`, expected],
      { timeout: 15000 },
    ).catch(async (err) => {
      assert.deepEqual(await texts(win), expected);
      throw err;
    });
  }

  before(async () => {
    svc = await restartableService();
    uiDir = buildUi(svc.origin);
    web = await serveStatic(uiDir);
    browser = await launchChromium();
    rig = browserUsers({ svc, web, browser });
    api = rig.api;
    const alice = await newUser('alice');
    channel = await api(alice.token, '/api/channels', 'POST', { name: 'Escuadra Chat' });
    room = await api(alice.token, `/api/channels/${channel.id}/rooms`, 'POST', { name: 'Carrack', parentId: null });
    for (const name of ['bob', 'carol']) {
      const u = await newUser(name);
      await api(u.token, '/api/channels/join', 'POST', { invite_code: channel.invite_code });
    }
    for (const { page } of Object.values(users)) await page.reload();
  });

  after(async () => {
    await browser?.close();
    await web?.close();
    await svc?.stop();
    if (uiDir) rmSync(uiDir, { recursive: true, force: true });
  });

  test('two users chat both ways in the channel chat', async () => {
    const { alice, bob } = users;
    await openChat(alice.page);
    await openChat(bob.page);
    assert.deepEqual(await header(chat(alice.page)), ['# Chat del canal', 'Escuadra Chat', 'Chat del canal']);
    await chat(bob.page).getByText('Todavía no hay mensajes. Sé el primero.').waitFor();
    await send(chat(alice.page), 'Hola, ¿alguien en el Carrack?');
    await expectTexts(chat(bob.page), ['Hola, ¿alguien en el Carrack?']);
    await send(chat(bob.page), 'Yo,\nvoy para allá');
    for (const { page } of [alice, bob]) await expectTexts(chat(page), ['Hola, ¿alguien en el Carrack?', 'Yo,\nvoy para allá']);
    assert.equal(await chat(alice.page).locator('textarea').inputValue(), '');
    const names = await chat(alice.page).locator('.chat-name').allInnerTexts();
    assert.deepEqual(names, ['alice', 'bob']);
    assert.equal(await chat(alice.page).locator('.chat-name.own').innerText(), 'alice');
  });

  test('the history is there after a reload', async () => {
    const { bob } = users;
    await bob.page.reload();
    await openChat(bob.page);
    await expectTexts(chat(bob.page), ['Hola, ¿alguien en el Carrack?', 'Yo,\nvoy para allá']);
  });

  test('after a lost connection only the messages sent meanwhile are added', async () => {
    const { alice, bob } = users;
    const before = ['Hola, ¿alguien en el Carrack?', 'Yo,\nvoy para allá'];
    await expectTexts(chat(alice.page), before);
    // Alice cannot come back until the test lets her; bob comes back at once.
    await alice.page.route('**/socket.io/**', (r) => r.abort());
    await svc.kill();
    await svc.start();
    await bob.page.locator('.connection-notice').waitFor({ state: 'detached', timeout: 30000 });
    await openChat(bob.page);
    await send(chat(bob.page), 'Mientras no estabas 1');
    await send(chat(bob.page), 'Mientras no estabas 2');
    await expectTexts(chat(bob.page), [...before, 'Mientras no estabas 1', 'Mientras no estabas 2']);
    await alice.page.locator('.connection-notice').waitFor();
    await expectTexts(chat(alice.page), before);
    await alice.page.unroute('**/socket.io/**');
    await alice.page.locator('.connection-notice').waitFor({ state: 'detached', timeout: 30000 });
    await expectTexts(chat(alice.page), [...before, 'Mientras no estabas 1', 'Mientras no estabas 2']);
    // Joined again: what is said now still arrives.
    await send(chat(bob.page), 'De vuelta');
    await expectTexts(chat(alice.page), [...before, 'Mientras no estabas 1', 'Mientras no estabas 2', 'De vuelta']);
  });

  test('typing notices for one, two and three others', async () => {
    const { alice, bob, carol } = users;
    const dave = await newUser('dave');
    await api(dave.token, '/api/channels/join', 'POST', { invite_code: channel.invite_code });
    await dave.page.reload();
    for (const { page } of [alice, bob, carol, dave]) await openChat(page);
    // Everything the line shows is recorded, so short-lived states are not missed.
    await alice.page.evaluate((id) => {
      const line = document.querySelector(`[data-module-id="channel-chat:${id}"] [data-chat-typing]`);
      window.__typingSeen = [];
      new MutationObserver(() => window.__typingSeen.push(line.textContent)).observe(line, { childList: true, characterData: true, subtree: true });
    }, channel.id);
    for (const { page } of [bob, carol, dave]) await chat(page).locator('textarea').fill('escribiendo');
    const wanted = ['bob está escribiendo…', 'bob y carol están escribiendo…', '3 personas están escribiendo…'];
    await alice.page.waitForFunction((w) => w.every((t) => window.__typingSeen.includes(t)), wanted, { timeout: 15000 });
    const seen = await alice.page.evaluate(() => window.__typingSeen);
    const order = wanted.map((t) => seen.indexOf(t));
    assert.deepEqual(order, [...order].sort((a, b) => a - b), JSON.stringify(seen));
    // Nobody sends anything: the notices stop on their own.
    const line = await chat(alice.page).locator('[data-chat-typing]').elementHandle();
    await alice.page.waitForFunction((el) => el.textContent === '', line, { timeout: 15000 });
    assert.ok(!seen.some((t) => t.includes('alice')));
    await dave.page.context().close();
  });

  test('a room chat opens from the room list and stays apart from the channel chat', async () => {
    const { alice, bob } = users;
    for (const { page } of [alice, bob]) {
      await showChannel(page);
      if ((await page.locator('[data-module-id="voice-rooms"]').count()) === 0) await page.locator('[data-dock="voice-rooms"]').click();
      await front(page.locator('[data-module-id="voice-rooms"]'));
      await page.locator('[data-room-name="Carrack"]').getByTitle('Abrir chat de la sala').click();
      await roomChat(page).waitFor();
      await page.locator('[data-room-name="Carrack"]').getByTitle('Cerrar chat de la sala').waitFor();
    }
    assert.deepEqual(await header(roomChat(alice.page)), ['💬 Chat de sala', 'Carrack', 'Chat · Escuadra Chat']);
    await send(roomChat(bob.page), 'Solo para la sala');
    await expectTexts(roomChat(alice.page), ['Solo para la sala']);
    assert.ok(!(await texts(chat(alice.page))).includes('Solo para la sala'));
    // Not in a voice room: the toggle opens the chat, it does not join the room.
    assert.equal(await alice.page.locator('.room-row.current').count(), 0);
    await front(alice.page.locator('[data-module-id="voice-rooms"]'));
    await alice.page.locator('[data-room-name="Carrack"]').getByTitle('Cerrar chat de la sala').click();
    await roomChat(alice.page).waitFor({ state: 'detached' });
  });

  test('the channel owner deletes another member’s message and it goes for everyone', async () => {
    const { alice, bob } = users;
    await send(chat(bob.page), 'Esto sobra');
    await expectTexts(chat(alice.page), ['Hola, ¿alguien en el Carrack?', 'Yo,\nvoy para allá', 'Mientras no estabas 1', 'Mientras no estabas 2', 'De vuelta', 'Esto sobra']);
    // A plain member may only take back their own.
    const bobControls = await chat(bob.page).locator('[data-chat-message]').filter({ has: bob.page.getByTitle('Eliminar mensaje') }).locator('.chat-name').allInnerTexts();
    assert.ok(bobControls.length > 0 && bobControls.every((n) => n === 'bob'), JSON.stringify(bobControls));
    await front(chat(alice.page));
    const target = chat(alice.page).locator('[data-chat-message]').filter({ hasText: 'Esto sobra' });
    await target.hover();
    await target.getByTitle('Eliminar mensaje').click();
    await alice.page.getByRole('alertdialog', { name: '¿Eliminar este mensaje?' }).getByRole('button', { name: 'Eliminar' }).click();
    const left = ['Hola, ¿alguien en el Carrack?', 'Yo,\nvoy para allá', 'Mientras no estabas 1', 'Mientras no estabas 2', 'De vuelta'];
    await expectTexts(chat(bob.page), left);
    await expectTexts(chat(alice.page), left);
    await bob.page.reload();
    await openChat(bob.page);
    await expectTexts(chat(bob.page), left);
  });

  test('what is sent while the service is down is kept as not sent, and goes on a retry once it is back', async () => {
    const { alice, bob } = users;
    await openChat(alice.page);
    await openChat(bob.page);
    // A direct message window with bob, from his entry in the members bar.
    const bobId = (await api(bob.token, '/api/auth/me')).id;
    const dm = alice.page.locator(`[data-module-id="dm:${bobId}"]`);
    await alice.page.locator('[data-members-bar] [data-member="bob"]').click({ button: 'right' });
    await alice.page.locator('[data-member-menu="bob"]').getByRole('button', { name: 'Mensaje directo' }).click();
    await dm.locator('input').waitFor();
    const shown = await texts(chat(bob.page));

    await svc.kill();
    await alice.page.locator('.connection-notice').waitFor();
    await front(chat(alice.page));
    await chat(alice.page).locator('textarea').fill('Durante el corte');
    await chat(alice.page).getByRole('button', { name: 'Enviar' }).click();
    const unsent = chat(alice.page).locator('[data-chat-unsent]');
    await unsent.getByText('No enviado', { exact: false }).waitFor({ timeout: 15000 });
    assert.equal(await unsent.locator('.chat-text').innerText(), 'Durante el corte');
    await dm.locator('input').fill('DM durante el corte');
    await dm.locator('input').press('Enter');
    const dmUnsent = dm.locator('[data-dm-unsent]');
    await dmUnsent.getByText('No enviado', { exact: false }).waitFor({ timeout: 15000 });
    assert.equal(await dmUnsent.locator('.dm-text').innerText(), 'DM durante el corte');

    await svc.start();
    await alice.page.locator('.connection-notice').waitFor({ state: 'detached', timeout: 30000 });
    await bob.page.locator('.connection-notice').waitFor({ state: 'detached', timeout: 30000 });
    await front(chat(alice.page));
    await unsent.getByRole('button', { name: 'Reintentar' }).click();
    await unsent.waitFor({ state: 'detached', timeout: 15000 });
    await expectTexts(chat(bob.page), [...shown, 'Durante el corte']);
    await front(dm);
    await dmUnsent.getByRole('button', { name: 'Reintentar' }).click();
    await dmUnsent.waitFor({ state: 'detached', timeout: 15000 });
    await dm.locator('.dm-text', { hasText: 'DM durante el corte' }).waitFor();
    const conversations = await api(bob.token, '/api/dms/conversations');
    assert.ok(conversations.some((c) => c.lastContent === 'DM durante el corte'), JSON.stringify(conversations));
  });
});
