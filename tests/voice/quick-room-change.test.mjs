// A room change made while the microphone is still opening, end to end in Debian's Chromium: the
// talker clicks one room and the next at once, and is heard in the second one once it opens.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { LOUD_DB, measureReceived, SLOW_MIC, startVoiceEnv, voiceRig } from './voice-env.mjs';

describe('a quick room change while the microphone opens', () => {
  let env;
  let rig;
  const api = (...a) => rig.api(...a);
  const newUser = (name, initScripts) => rig.newUser(name, initScripts);

  async function showRooms(page, channel) {
    await page.reload();
    await page.locator(`[data-channel-id="${channel.id}"]`).click();
    await page.mouse.move(640, 790);
    await page.locator('[data-dock="voice-rooms"]').waitFor();
    if ((await page.locator('[data-module-id="voice-rooms"]').count()) === 0) await page.locator('[data-dock="voice-rooms"]').click();
  }

  const inRoom = (page, name) => page.locator('[data-voice-room]', { hasText: name }).waitFor({ timeout: 20000 });

  before(async () => {
    env = await startVoiceEnv();
    rig = voiceRig(env);
  });

  after(async () => {
    await env?.close();
  });

  test('the listener in the second room hears the talker', async () => {
    const talker = await newUser('alice', [SLOW_MIC]);
    const listener = await newUser('bob'); // every rig page records its peer connections
    const channel = await api(talker.token, '/api/channels', 'POST', { name: 'Escuadra Cambio' });
    for (const name of ['Alfa', 'Bravo']) await api(talker.token, `/api/channels/${channel.id}/rooms`, 'POST', { name, parentId: null });
    await api(listener.token, '/api/channels/join', 'POST', { invite_code: channel.invite_code });

    await showRooms(listener.page, channel);
    await listener.page.locator('[data-room-name="Bravo"]').click();
    await listener.page.locator('[data-voice-status="connected"]').waitFor({ timeout: 20000 });
    await listener.page.locator('[data-voice-mic]').click(); // only the talker speaks

    await showRooms(talker.page, channel);
    await talker.page.locator('[data-room-name="Alfa"]').click();
    await inRoom(talker.page, 'Alfa');
    await talker.page.waitForFunction(() => window.__mic.asked >= 1);
    await talker.page.locator('[data-room-name="Bravo"]').click();
    await inRoom(talker.page, 'Bravo');
    await talker.page.evaluate(() => window.__mic.open());
    await talker.page.locator('[data-voice-status="connected"]').waitFor({ timeout: 20000 });

    // Received audio starts a moment after the producer appears.
    let m;
    for (let i = 0; i < 8; i++) {
      m = await measureReceived(listener.page, 1500);
      if (m.peakDb > LOUD_DB) break;
    }
    assert.ok(m.tracks >= 1, `no received track ${JSON.stringify(m)}`);
    assert.ok(m.packets > 0, `no inbound packets ${JSON.stringify(m)}`);
    assert.ok(m.peakDb > LOUD_DB, `too quiet ${JSON.stringify(m)}`);
  });
});
