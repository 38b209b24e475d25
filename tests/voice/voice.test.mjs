// Voice end to end in Debian's Chromium against the real development service and its SFU: fake
// microphones play a speech-like file, and each page's received WebRTC audio is measured.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { LOUD_DB, measureMixed, SILENT_DB, startVoiceEnv, voiceRig } from './voice-env.mjs';

describe('voice through the SFU', () => {
  let env;
  let rig;
  let svc;
  let channel;
  const pages = {};
  const consoleLines = [];
  const api = (...a) => rig.api(...a);
  const newUser = (name) => rig.newUser(name);
  const enterRoom = (page, roomName) => rig.enterRoom(page, channel.id, roomName);
  const expectLoud = (page, label) => rig.expectLoud(page, label);
  const expectSilent = (page, label) => rig.expectSilent(page, label, { received: true });

  before(async () => {
    env = await startVoiceEnv();
    svc = env.svc;
    rig = voiceRig({ ...env, pages, consoleLines });
  });

  after(async () => {
    await env?.close();
  });

  test('two users in one room hear each other, and see each other speaking', async () => {
    const alice = await newUser('alice');
    const bob = await newUser('bob');
    channel = await api(alice.token, '/api/channels', 'POST', { name: 'Escuadra Voz' });
    await api(alice.token, `/api/channels/${channel.id}/rooms`, 'POST', { name: 'Carrack', parentId: null });
    await api(bob.token, '/api/channels/join', 'POST', { invite_code: channel.invite_code });
    await enterRoom(alice.page, 'Carrack');
    await enterRoom(bob.page, 'Carrack');

    await expectLoud(bob.page, 'bob hears alice');
    await expectLoud(alice.page, 'alice hears bob');
    // Both fake microphones play the same file, so each side's echo canceller removes the other's
    // copy from its own microphone while both play. One talks at a time for the indicators.
    for (const [talker, listener, name] of [[alice.page, bob.page, 'alice'], [bob.page, alice.page, 'bob']]) {
      await listener.locator('[data-voice-mic]').click();
      // Speaking goes out on changes only; one that began before the listener joined shows at the next.
      await talker.locator('[data-voice-mic]').click();
      await talker.locator('[data-local-speaking="false"]').waitFor();
      await talker.locator('[data-voice-mic]').click();
      await talker.locator('[data-local-speaking="true"]').waitFor({ timeout: 10000 });
      await listener.locator(`[data-room-name="Carrack"] .chip.speaking[data-chip="${name}"]`).waitFor({ timeout: 10000 });
      await listener.locator('[data-voice-mic]').click();
    }
  });

  test('a per-user volume of 0 silences that talker in the mix, and is kept', async () => {
    const bob = pages.bob;
    const setVolume = async (position) => {
      await bob.locator('[data-room-name="Carrack"] .chip[data-chip="alice"]').click({ button: 'right' });
      const slider = bob.locator('.volume-popover input[type=range]');
      await slider.evaluate((el, v) => {
        Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(el, String(v));
        el.dispatchEvent(new Event('input', { bubbles: true }));
      }, position);
      await bob.mouse.click(5, 5); // a press outside closes the card
    };
    const mixed = async (check, label) => {
      let m;
      for (let i = 0; i < 8; i++) {
        m = await measureMixed(bob, 1200);
        if (check(m.peakDb)) break;
      }
      assert.ok(check(m.peakDb), `${label}: ${JSON.stringify(m)}`);
    };
    await mixed((db) => db > LOUD_DB, 'alice in bob’s mix');
    await setVolume(0);
    await mixed((db) => db < SILENT_DB, 'alice at volume 0');
    const aliceId = await pages.alice.evaluate(() => JSON.parse(localStorage.getItem('zefra-auth')).state.user.id);
    const saved = await bob.evaluate(() => JSON.parse(localStorage.getItem('zefra-user-volumes')));
    assert.equal(saved.state.volumes[aliceId], 0);
    await setVolume(100);
    await mixed((db) => db > LOUD_DB, 'alice back at 100 %');
  });

  test('nothing reaches the listener while the talker’s gate is closed', async () => {
    const alice = pages.alice;
    const bob = pages.bob;
    // bob stops talking so that what bob receives comes from alice only
    await bob.locator('[data-voice-mic]').click();
    await expectSilent(alice, 'bob hard-muted');
    await expectLoud(bob, 'alice open microphone');

    await alice.locator('[data-voice-mode]').click(); // push-to-talk, not held
    assert.equal(await alice.locator('[data-voice-mode]').getAttribute('title'), 'Cambiar a micrófono siempre activo');
    await expectSilent(bob, 'push-to-talk not held');
    await bob.locator('[data-room-name="Carrack"] .chip.speaking[data-chip="alice"]').waitFor({ state: 'detached', timeout: 5000 });
    await alice.locator('[data-voice-mode]').click();
    await expectLoud(bob, 'back to open microphone');

    await alice.locator('[data-voice-mic]').click();
    await expectSilent(bob, 'hard mute');
    await alice.locator('[data-voice-mic]').click();
    await expectLoud(bob, 'unmuted');

    await alice.locator('[data-voice-deafen]').click();
    await expectSilent(bob, 'deafened');
    await alice.locator('[data-voice-deafen]').click();
    await expectLoud(bob, 'undeafened');
    await bob.locator('[data-voice-mic]').click();
  });

  test('a late joiner consumes the producers already in the room', async () => {
    const carol = await newUser('carol');
    await api(carol.token, '/api/channels/join', 'POST', { invite_code: channel.invite_code });
    await enterRoom(carol.page, 'Carrack');
    const m = await expectLoud(carol.page, 'carol hears the room');
    assert.ok(m.tracks >= 2, `carol consumes both talkers: ${JSON.stringify(m)}`);
    await carol.page.context().close();
    delete pages.carol;
  });

  test('after the service restarts, both users are back in the room and audio flows again', async () => {
    await svc.kill();
    // The loss shows across the window within the realtime time-out, and goes when it is back.
    await pages.bob.locator('.connection-notice').waitFor({ timeout: 25000 });
    await pages.bob.locator('[data-voice-panel]').waitFor({ state: 'detached', timeout: 15000 }).catch(() => {});
    await svc.start();
    await pages.bob.locator('.connection-notice').waitFor({ state: 'detached', timeout: 30000 });
    for (const page of [pages.alice, pages.bob]) {
      await page.locator('[data-voice-status="connected"]').waitFor({ timeout: 30000 });
      assert.equal(await page.locator('[data-voice-room]').innerText(), 'Carrack');
    }
    await expectLoud(pages.bob, 'bob hears alice after the restart');
    await expectLoud(pages.alice, 'alice hears bob after the restart');
  });
});
