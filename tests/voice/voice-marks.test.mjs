// Member chips in Chromium against the development service: another user's mute and deafen show on
// their chip, and a long name is shown whole where the room list has the width for it.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { rmSync } from 'node:fs';
import { buildUi, launchChromium, serveStatic, startService } from '../lib/ui-env.mjs';
import { voiceRig } from './voice-env.mjs';

const LONG = 'comandante_flota_ala'; // 20 characters

describe('member chips', () => {
  let svc;
  let web;
  let uiDir;
  let browser;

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

  test('a mute and a deafen show on the chip for others in the room; a long name is whole', async () => {
    const { api, newUser, enterRoom } = voiceRig({ svc, web, browser });
    const alice = await newUser('alice');
    const other = await newUser(LONG);
    const channel = await api(alice.token, '/api/channels', 'POST', { name: 'Escuadra' });
    await api(alice.token, `/api/channels/${channel.id}/rooms`, 'POST', { name: 'Carrack', parentId: null });
    await api(other.token, '/api/channels/join', 'POST', { invite_code: channel.invite_code });
    await enterRoom(alice.page, channel.id, 'Carrack');
    await enterRoom(other.page, channel.id, 'Carrack');

    const chipOfAlice = other.page.locator('[data-room-name="Carrack"] [data-chip="alice"]');
    await chipOfAlice.waitFor();
    assert.equal(await chipOfAlice.locator('[data-chip-mark]').count(), 0);

    await alice.page.locator('[data-voice-mic]').click();
    const muted = chipOfAlice.locator('[data-chip-mark="muted"]');
    await muted.waitFor();
    assert.equal(await muted.getAttribute('title'), 'Silenciado');
    // Her own chip says it too.
    await alice.page.locator('[data-chip="alice"] [data-chip-mark="muted"]').waitFor();

    await alice.page.locator('[data-voice-mic]').click();
    await alice.page.locator('[data-voice-deafen]').click();
    await chipOfAlice.locator('[data-chip-mark="deafened"]').waitFor();
    await muted.waitFor({ state: 'detached' });
    assert.equal(await chipOfAlice.locator('[data-chip-mark="deafened"]').getAttribute('title'), 'Ensordecido');

    // Leaving ends the deafen; back in the room, the chip carries nothing of the last stay. A mute
    // sent after the return arrives after anything left over would have.
    await alice.page.locator('[data-voice-leave]').click();
    await chipOfAlice.waitFor({ state: 'detached' });
    await alice.page.locator('[data-room-name="Carrack"]').click();
    await chipOfAlice.waitFor();
    await alice.page.locator('[data-voice-mic]').click();
    await muted.waitFor();
    assert.equal(await chipOfAlice.locator('[data-chip-mark="deafened"]').count(), 0);

    const longChip = alice.page.locator(`[data-room-name="Carrack"] [data-chip="${LONG}"]`);
    await longChip.waitFor();
    const name = longChip.locator('.chip-name');
    assert.equal(await name.innerText(), LONG);
    assert.ok((await longChip.getAttribute('title')).startsWith(LONG));
    const fits = await name.evaluate((el) => ({ scroll: el.scrollWidth, client: el.clientWidth }));
    assert.ok(fits.scroll <= fits.client, `the name is cut: ${JSON.stringify(fits)}`);
  });
});
