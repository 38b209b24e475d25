// The channel calendar in Debian's Chromium against the development service, two members: an event
// made by one shows in the other's open calendar with its answers, only its maker may edit it, a
// painted availability shows in the other's hover card, and after the service restarts a new event
// still reaches both open calendars.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { rmSync } from 'node:fs';
import { browserUsers, buildUi, launchChromium, serveStatic } from '../lib/ui-env.mjs';
import { restartableService } from '../voice/voice-env.mjs';

describe('calendar against the development service', () => {
  let svc;
  let web;
  let uiDir;
  let browser;
  let rig;
  let channel;
  const users = {};

  const calendar = (page) => page.locator(`[data-module-id="calendar:${channel.id}"]`);
  const eventCard = (page, title) => calendar(page).locator('[data-calendar-event]', { hasText: title });

  async function openCalendar(page) {
    await page.locator(`[data-channel-id="${channel.id}"]`).click();
    await page.mouse.move(640, 790); // the dock shows near the bottom of the window
    await page.locator('[data-dock="calendar"]').waitFor();
    if ((await calendar(page).count()) === 0) await page.locator('[data-dock="calendar"]').click();
    await calendar(page).locator('[data-calendar]').waitFor();
    // The grid has loaded once its day rows are drawn.
    await calendar(page).locator('[data-calendar-day-row="0"]').waitFor({ timeout: 10000 });
  }

  const eventsTab = (page) => calendar(page).getByRole('tab', { name: /^Eventos/ }).click();

  /** Creates an event through the form, tomorrow at 21:00. */
  async function createEvent(page, title) {
    await eventsTab(page);
    await calendar(page).getByRole('button', { name: '+ Nuevo evento' }).click();
    const win = calendar(page);
    await win.getByLabel('Título del evento').fill(title);
    const tomorrow = new Date(Date.now() + 24 * 3600 * 1000);
    const pad = (n) => String(n).padStart(2, '0');
    await win.getByLabel('Fecha').fill(`${tomorrow.getFullYear()}-${pad(tomorrow.getMonth() + 1)}-${pad(tomorrow.getDate())}`);
    await win.getByLabel('Hora').fill('21:00');
    await win.getByRole('button', { name: 'Crear evento' }).click();
    await eventCard(page, title).waitFor({ timeout: 10000 });
  }

  before(async () => {
    svc = await restartableService();
    uiDir = buildUi(svc.origin);
    web = await serveStatic(uiDir);
    browser = await launchChromium();
    rig = browserUsers({ svc, web, browser });
    users.alice = await rig.newUser('alice');
    channel = await rig.api(users.alice.token, '/api/channels', 'POST', { name: 'Escuadra Agenda' });
    await rig.api(users.alice.token, `/api/channels/${channel.id}/rooms`, 'POST', { name: 'Carrack', parentId: null });
    users.alice.id = (await rig.api(users.alice.token, '/api/auth/me')).id;
    users.bob = await rig.newUser('bob');
    await rig.api(users.bob.token, '/api/channels/join', 'POST', { invite_code: channel.invite_code });
    // The pages opened before the channel was made and joined.
    for (const u of [users.alice, users.bob]) await u.page.reload();
  });

  after(async () => {
    await browser?.close();
    await web?.close();
    await svc?.stop();
    if (uiDir) rmSync(uiDir, { recursive: true, force: true });
  });

  test("an event made by one member shows in the other's open calendar, answers follow live, and only its maker may edit it", async () => {
    const alice = users.alice.page;
    const bob = users.bob.page;
    await openCalendar(alice);
    await openCalendar(bob);
    await eventsTab(bob);
    await calendar(bob).getByText('Todavía no hay eventos.').waitFor();

    await createEvent(alice, 'Minería en Aaron Halo');
    const bobsCard = eventCard(bob, 'Minería en Aaron Halo');
    await bobsCard.waitFor({ timeout: 10000 });
    assert.equal(await calendar(bob).getByRole('tab', { name: /^Eventos/ }).innerText(), 'Eventos 1');
    assert.equal(await bobsCard.getByRole('button', { name: 'Editar' }).count(), 0, 'a plain member may not edit an owner’s event');
    assert.equal(await eventCard(alice, 'Minería en Aaron Halo').getByRole('button', { name: 'Editar' }).count(), 1);

    await bobsCard.getByRole('button', { name: 'Voy', exact: true }).click();
    await eventCard(alice, 'Minería en Aaron Halo').locator('.calendar-going', { hasText: '1 va' }).waitFor({ timeout: 10000 });
    await eventCard(alice, 'Minería en Aaron Halo').getByRole('button', { name: 'Voy', exact: true }).click();
    await bobsCard.locator('.calendar-going', { hasText: '2 van' }).waitFor({ timeout: 10000 });
    assert.equal(await bobsCard.getByRole('button', { name: 'Voy', exact: true }).getAttribute('aria-pressed'), 'true');
  });

  test("a painted Monday 10:00 to 12:00 shows in the other member's hover card", async () => {
    const alice = users.alice.page;
    const bob = users.bob.page;
    const aliceCal = calendar(alice);
    await aliceCal.getByRole('tab', { name: 'Disponibilidad' }).click();
    await aliceCal.getByRole('button', { name: 'Editar mi disponibilidad' }).click();
    // Slots 20 to 23 of Monday are 10:00 to 12:00; the button is released off the window.
    const from = aliceCal.locator('[data-calendar-own-day="0"] [data-calendar-paint="20"]');
    const to = aliceCal.locator('[data-calendar-own-day="0"] [data-calendar-paint="23"]');
    await from.scrollIntoViewIfNeeded();
    const a = await from.boundingBox();
    const b = await to.boundingBox();
    await alice.mouse.move(a.x + a.width / 2, a.y + a.height / 2);
    await alice.mouse.down();
    await alice.mouse.move(b.x + b.width / 2, b.y + b.height / 2, { steps: 6 });
    await alice.mouse.move(b.x + b.width / 2, 2000, { steps: 3 });
    await alice.mouse.up();
    await aliceCal.getByRole('button', { name: 'Listo' }).click();
    await aliceCal.locator('[data-calendar-day-row="0"] [data-calendar-bar="600-720"]').waitFor({ timeout: 10000 });

    const bobCal = calendar(bob);
    await bobCal.getByRole('tab', { name: 'Disponibilidad' }).click();
    const aliceLine = `[data-calendar-day-row="0"] [data-calendar-line="${users.alice.id}"] [data-calendar-bar="600-720"]`;
    await bobCal.locator(aliceLine).waitFor({ timeout: 10000 });
    await bobCal.locator('[data-calendar-day-row="0"] [data-calendar-slot="21"]').hover();
    const card = bobCal.locator('[data-calendar-day-row="0"] .calendar-hover');
    await card.waitFor();
    const text = await card.innerText();
    assert.match(text, /Lun · 10:30/);
    assert.match(text, /1 disponible\b/);
    assert.match(text, /alice/);
    // Another slot of the day has nobody.
    await bobCal.locator('[data-calendar-day-row="0"] [data-calendar-slot="30"]').hover();
    await card.getByText('0 disponibles').waitFor();
  });

  test('after the service restarts, a new event still reaches both open calendars', async () => {
    const alice = users.alice.page;
    const bob = users.bob.page;
    await svc.kill();
    // Both pages have seen the service go before it comes back.
    for (const page of [alice, bob]) await page.locator('.connection-notice').waitFor({ timeout: 15000 });
    await svc.start();
    for (const page of [alice, bob]) await page.locator('.connection-notice').waitFor({ state: 'detached', timeout: 30000 });
    await eventsTab(bob);
    // Made over REST by alice, so only the realtime notice can put it in bob's open window.
    await rig.api(users.alice.token, '/api/events', 'POST', {
      channelId: channel.id, title: 'Escolta tras el reinicio', description: null,
      startsAt: new Date(Date.now() + 2 * 24 * 3600 * 1000).toISOString(), durationMin: 90, roomId: null, color: 'sky',
    });
    await eventsTab(alice);
    for (const page of [alice, bob]) await eventCard(page, 'Escolta tras el reinicio').waitFor({ timeout: 15000 });
    assert.match(await eventCard(bob, 'Escolta tras el reinicio').innerText(), /1\.5h/);
  });
});
