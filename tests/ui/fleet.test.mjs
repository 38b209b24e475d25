// The fleet boards end to end against the development service. In Debian's Chromium, the owner and
// a member: ships added, moved and bound to one room show live on the other's board as a squadron,
// a crew slot joins its room, and deleting the room unbinds both ships. In the desktop host: the
// Tactical Fleet shows the packed ship pictures under the program's content policy, and a whisper
// held from an "Escuadrón" card reaches a browser user in that room.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { HOST_SERVICE_PORT, hostServiceUnavailable, launchHost } from '../lib/host.mjs';
import { hostJoinRoom, serviceCall, signInHost } from '../lib/host-session.mjs';
import { selectChannel } from '../lib/ui-env.mjs';
import { until } from '../lib/wait.mjs';
import { startVoiceEnv, voiceRig } from '../voice/voice-env.mjs';

describe('fleet boards', () => {
  let env;
  let rig;
  let channel;
  let hostSkip;
  let host;
  const users = {};
  const rooms = {};

  const board = (page) => page.locator(`[data-module-id="tactical-fleet:${channel.id}"]`);
  const cards = (page) => board(page).locator('[data-ship-id]');

  async function openFleet(page) {
    await page.mouse.move(640, 790); // the dock shows near the bottom of the window
    await page.locator('[data-dock="fleet"]').waitFor();
    if ((await board(page).count()) === 0) await page.locator('[data-dock="fleet"]').click();
    await board(page).locator('[data-fleet-count]').waitFor();
  }

  /** Where the ship's card stands on the board, from its own style. */
  const placeOf = (page, shipId) =>
    board(page).locator(`[data-ship-id="${shipId}"]`).evaluate((e) => [parseFloat(e.style.left), parseFloat(e.style.top)]);

  before(async () => {
    hostSkip = await hostServiceUnavailable();
    // The host only reaches its built-in service origin; Chromium uses the same service.
    env = await startVoiceEnv(hostSkip ? {} : { port: HOST_SERVICE_PORT });
    rig = voiceRig(env);
    for (const name of ['alice', 'bob']) users[name] = await rig.newUser(name);
    channel = await rig.api(users.alice.token, '/api/channels', 'POST', { name: 'Flota Sur' });
    for (const [key, name, parent] of [['lobby', 'Lobby', null], ['carrack', 'Carrack', null], ['puente', 'Puente', 'carrack']]) {
      rooms[key] = (await rig.api(users.alice.token, `/api/channels/${channel.id}/rooms`, 'POST', { name, parentId: parent && rooms[parent] })).id;
    }
    await rig.api(users.bob.token, '/api/channels/join', 'POST', { invite_code: channel.invite_code });
    await selectChannel([users.alice.page, users.bob.page], channel.id);
  });

  after(async () => {
    await host?.stop();
    await env?.close();
  });

  test("ships added, moved and bound by the owner follow live on a member's board; a crew slot joins its room; a deleted room unbinds them", async () => {
    const alice = users.alice.page;
    const bob = users.bob.page;
    await openFleet(alice);
    await openFleet(bob);
    await board(bob).getByText('Sin naves en la flota todavía.').waitFor();
    assert.equal(await board(bob).getByRole('button', { name: 'Edit' }).count(), 0, 'only the owner edits');

    const aliceBoard = board(alice);
    await aliceBoard.getByRole('button', { name: 'Edit', exact: true }).click();
    await aliceBoard.getByRole('button', { name: 'Añadir a la flota' }).click();
    await aliceBoard.getByLabel('Modelo').selectOption('corsair');
    await aliceBoard.getByRole('button', { name: 'Añadir a la flota' }).click();
    await cards(bob).nth(1).waitFor({ timeout: 10000 });
    assert.equal(await board(bob).locator('[data-fleet-count]').innerText(), '2 naves');
    const ids = await cards(bob).evaluateAll((els) => els.map((e) => e.dataset.shipId));
    assert.equal(ids.length, 2);

    // New ships land at random places; set apart so that one card cannot cover the other.
    for (const [id, posX, posY] of [[ids[0], 40, 80], [ids[1], 620, 320]]) {
      await rig.api(users.alice.token, `/api/fleet/${channel.id}/${id}`, 'PATCH', { posX, posY });
    }
    for (const page of [alice, bob]) await until(async () => (await placeOf(page, ids[1])).join() === '620,320', 10000);

    // Dragged by its title on the owner's board; the member's board follows the saved place.
    const [x0, y0] = await placeOf(bob, ids[0]);
    const head = aliceBoard.locator(`[data-ship-id="${ids[0]}"] .ship-card-head`);
    const box = await head.boundingBox();
    await alice.mouse.move(box.x + 10, box.y + box.height / 2);
    await alice.mouse.down();
    await alice.mouse.move(box.x + 70, box.y + box.height / 2 + 40, { steps: 8 });
    await alice.mouse.move(box.x + 130, box.y + box.height / 2 + 80, { steps: 8 });
    await alice.mouse.up();
    await until(async () => {
      const [x, y] = await placeOf(bob, ids[0]);
      return Math.abs(x - (x0 + 120)) <= 1 && Math.abs(y - (y0 + 80)) <= 1;
    }, 10000);

    // Both bound to the Carrack: one squadron, and neither card shows its own room chip.
    for (const id of ids) {
      await aliceBoard.locator(`[data-ship-id="${id}"] .ship-card-head`).click();
      await alice.locator(`[data-ship-panel="${id}"] select`).selectOption(rooms.carrack);
      await aliceBoard.locator(`[data-ship-id="${id}"] [data-slot="${rooms.puente}"]`).waitFor({ timeout: 10000 });
    }
    const squadron = board(bob).locator(`[data-squadron="${rooms.carrack}"]`);
    await squadron.waitFor({ timeout: 10000 });
    assert.match(await squadron.innerText(), /^Escuadrón · 2 naves\s+Sala: Carrack$/);
    assert.equal(await board(bob).locator('[data-room-chip]').count(), 0);
    assert.equal(await board(bob).locator('[data-fleet-count]').innerText(), '2 naves · 1 escuadrón');

    // The member joins the ship's crew station from the board.
    await board(bob).locator(`[data-ship-id="${ids[0]}"] [data-slot="${rooms.puente}"]`).click();
    await bob.locator('[data-voice-status="connected"]').waitFor({ timeout: 20000 });
    await board(bob).locator(`[data-ship-id="${ids[0]}"] [data-slot="${rooms.puente}"].current`).waitFor({ timeout: 10000 });

    await rig.api(users.alice.token, `/api/channels/${channel.id}/rooms/${rooms.carrack}`, 'DELETE');
    for (const page of [alice, bob]) {
      await board(page).locator('[data-squadron]').waitFor({ state: 'detached', timeout: 10000 });
      await until(async () => (await board(page).locator('[data-room-chip]').allInnerTexts()).join() === 'Sin sala,Sin sala', 10000);
    }
    const ships = await rig.api(users.bob.token, `/api/fleet/${channel.id}`);
    assert.deepEqual(ships.map((s) => s.room_id), [null, null]);
  });

  test('inside the desktop host: the ship pictures show, and a whisper held from an Escuadrón card reaches that room', async (t) => {
    if (hostSkip) return t.skip(hostSkip);
    // A new root room with a ship of each kind of picture, and bob waiting in it.
    rooms.idris = (await rig.api(users.alice.token, `/api/channels/${channel.id}/rooms`, 'POST', { name: 'Idris', parentId: null })).id;
    for (const [shipId, viewMode] of [['idris-m', 'side'], ['valkyrie', 'top']]) {
      await rig.api(users.alice.token, `/api/fleet/${channel.id}`, 'POST', { shipId, viewMode, posX: 400, posY: 300 });
    }
    // The room list is reached past the fleet board, which is closed first from the dock.
    await users.bob.page.mouse.move(640, 790);
    await users.bob.page.locator('[data-dock="fleet"]').click();
    await board(users.bob.page).waitFor({ state: 'detached' });
    await rig.enterRoom(users.bob.page, channel.id, 'Idris');
    await users.bob.page.locator('[data-voice-mic]').click(); // only the host talks

    host = await launchHost({
      binary: 'src/host/zefra',
      env: { QTWEBENGINE_CHROMIUM_FLAGS: `--disable-gpu --use-fake-device-for-media-stream --use-file-for-fake-audio-capture=${env.wavFile}` },
    });
    const hp = host.page;
    const token = await signInHost(host, 'hugo');
    await serviceCall(env.svc.origin, token, '/api/channels/join', 'POST', { invite_code: channel.invite_code });
    await hostJoinRoom(hp, channel.id, 'Lobby');
    // Open microphone: a hold button sends what the room hears, as in the room list.

    await hp.evaluate(`document.querySelector('[data-dock="fleet"]').click(), true`);
    const pictures = `[data-module-id="tactical-fleet:${channel.id}"] img[data-ship-picture]`;
    await hp.waitFor(`document.querySelectorAll('${pictures}').length >= 2 && [...document.querySelectorAll('${pictures}')].every((i) => i.complete && i.naturalWidth > 0)`, 15000);
    const srcs = await hp.evaluate(`[...document.querySelectorAll('${pictures}')].map((i) => new URL(i.src).pathname).sort()`);
    assert.ok(srcs.includes('/ships/idris-m-side.png') && srcs.includes('/ships/valkyrie-top.png'), JSON.stringify(srcs));

    // The Escuadrón board from the dock entry's picker.
    await hp.evaluate(`(() => {
      const b = document.querySelector('[data-dock="fleet"]');
      const r = b.getBoundingClientRect();
      b.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: r.left + 5, clientY: r.top + 5 }));
      return true;
    })()`);
    await hp.waitFor(`!!document.querySelector('[data-fleet-picker]')`, 5000);
    await hp.evaluate(`[...document.querySelectorAll('[data-fleet-picker] [role="menuitem"]')].find((b) => b.textContent.startsWith('Escuadrón')).click(), true`);
    const button = `[data-module-id="squadron:${channel.id}"] [data-room-card="${rooms.idris}"] [data-whisper-room="${rooms.idris}"]`;
    await hp.waitFor(`!!document.querySelector('${button}')`, 10000);
    assert.equal(await hp.evaluate(`document.querySelector('${button}').textContent`), '▶ Whisper');

    // Held with the real mouse of the page, as a user presses it.
    const [x, y] = await hp.evaluate(`(() => { const e = document.querySelector('${button}'); e.scrollIntoView({ block: 'center' }); const r = e.getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]; })()`);
    const mouse = (type) => hp.send('Input.dispatchMouseEvent', { type, x, y, button: 'left', buttons: type === 'mouseReleased' ? 0 : 1, clickCount: 1 });
    await hp.send('Input.dispatchMouseEvent', { type: 'mouseMoved', x, y });
    await mouse('mousePressed');
    try {
      await hp.waitFor(`document.querySelector('${button}').textContent === '▶ Whisper…'`, 5000);
      await rig.expectLoud(users.bob.page, 'bob in the Idris hears the host whisper');
      await users.bob.page.locator('[data-whisper-card]').waitFor({ timeout: 10000 });
      assert.match(await users.bob.page.locator('[data-whisper-card]').innerText(), /hugo desde otra sala/);
    } finally {
      await mouse('mouseReleased');
    }
    await hp.waitFor(`document.querySelector('${button}').textContent === '▶ Whisper'`, 5000);
    await rig.expectSilent(users.bob.page, 'the whisper ended');
  });
});
