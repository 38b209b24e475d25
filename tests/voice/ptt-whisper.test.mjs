// Push-to-talk, radio cues and whispers end to end in Chromium against the development service:
// what each listener receives is measured on its own received WebRTC audio.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { measureReceived, SILENT_DB, SOUND_PROBE, startVoiceEnv, voiceRig } from './voice-env.mjs';

/** What a page's cue player started: the four sounds differ in length and channel count. */
async function soundsPlayed(page) {
  const sounds = await page.evaluate(() => window.__sounds);
  const kind = ({ seconds, channels }) =>
    channels === 2 ? 'qsl' : Math.abs(seconds - 0.38) < 0.011 ? 'beep' : Math.abs(seconds - 0.61) < 0.011 ? 'click' : seconds > 0.68 && seconds < 0.8 ? 'ding' : `other ${seconds}`;
  return sounds.map(kind);
}

async function waitForSound(page, kind, timeout = 5000) {
  const deadline = Date.now() + timeout;
  while (!(await soundsPlayed(page)).includes(kind)) {
    if (Date.now() > deadline) throw new Error(`no ${kind} played: ${JSON.stringify(await soundsPlayed(page))}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

async function openSettingsSection(page, label) {
  await page.locator('button[title="Ajustes generales"]').click();
  await page.locator('.settings nav button', { hasText: label }).click();
}

describe('push-to-talk and whispers', () => {
  let env;
  let rig;
  let channel;
  const users = {};

  before(async () => {
    env = await startVoiceEnv();
    rig = voiceRig(env);
    for (const name of ['alice', 'bob', 'carol', 'dave', 'erin']) users[name] = await rig.newUser(name, [SOUND_PROBE]);
    channel = await rig.api(users.alice.token, '/api/channels', 'POST', { name: 'Flota Norte' });
    for (const name of ['Alpha', 'Bravo']) await rig.api(users.alice.token, `/api/channels/${channel.id}/rooms`, 'POST', { name, parentId: null });
    for (const name of ['bob', 'carol', 'dave', 'erin']) await rig.api(users[name].token, '/api/channels/join', 'POST', { invite_code: channel.invite_code });
  });

  after(async () => {
    await env?.close();
  });

  test('push-to-talk transmits only while held; the beep and the QSL reach the room', async () => {
    const alice = users.alice.page;
    const bob = users.bob.page;
    await rig.enterRoom(alice, channel.id, 'Alpha');
    await rig.enterRoom(bob, channel.id, 'Alpha');
    await bob.locator('[data-voice-mic]').click(); // only alice talks
    await rig.expectLoud(bob, 'alice with an open microphone');

    // With one other room there is no fleet, but the room has its own whisper button.
    assert.equal(await alice.locator('[data-whisper-fleet]').count(), 0);
    assert.equal(await alice.locator('[data-room-name="Bravo"] [data-whisper-room]').innerText(), 'Whisper');

    await openSettingsSection(alice, 'Sonidos');
    for (const card of ['beep', 'qsl']) await alice.locator(`[data-sound-card="${card}"] input[role="switch"]`).check();
    assert.equal(await alice.locator('[data-sound-card="beep"] [data-sound-status]').innerText(), 'Activo');
    await alice.getByRole('button', { name: 'Volver' }).click();

    await alice.locator('[data-voice-mode]').click();
    assert.equal(await alice.locator('[data-ptt-hint="bound"] kbd').innerText(), '`');
    await rig.expectSilent(bob, 'push-to-talk mode, not held');

    await alice.keyboard.down('Backquote');
    await rig.expectLoud(bob, 'push-to-talk held');
    await waitForSound(bob, 'beep');
    assert.ok((await soundsPlayed(alice)).includes('click'), 'the local click');
    await alice.keyboard.up('Backquote');
    await rig.expectSilent(bob, 'push-to-talk released');
    await waitForSound(bob, 'qsl');
  });

  test('a whisper keybind reaches the members of its two rooms and no one else, with the card and the ding', async () => {
    for (const name of ['Charlie', 'Delta']) await rig.api(users.alice.token, `/api/channels/${channel.id}/rooms`, 'POST', { name, parentId: null });
    const alice = users.alice.page;
    await rig.enterRoom(alice, channel.id, 'Alpha'); // reloads: back in open-microphone mode
    await rig.enterRoom(users.carol.page, channel.id, 'Bravo');
    await rig.enterRoom(users.dave.page, channel.id, 'Charlie');
    await rig.enterRoom(users.erin.page, channel.id, 'Delta');

    await openSettingsSection(alice, 'Atajos');
    await alice.getByRole('button', { name: '+ keybind' }).click();
    await alice.getByRole('button', { name: 'Escuchando…' }).waitFor();
    await alice.keyboard.press('KeyF');
    const header = alice.locator('[data-whisper-matrix] th[data-keybind]');
    assert.match(await header.innerText(), /^F\n/);
    for (const room of ['Bravo', 'Charlie']) await alice.getByRole('checkbox', { name: `${room} · F` }).check();
    await alice.getByRole('button', { name: 'Volver' }).click();
    await alice.locator('[data-voice-mode]').click(); // push-to-talk: the whisper opens the microphone itself
    assert.equal(await alice.locator('[data-room-name="Bravo"] [data-whisper-room]').innerText(), 'Whisper · F');
    assert.equal(await alice.locator('[data-room-name="Delta"] [data-whisper-room]').innerText(), 'Whisper');

    await alice.keyboard.down('KeyF');
    try {
      for (const [name, label] of [['carol', 'Bravo'], ['dave', 'Charlie']]) {
        const page = users[name].page;
        await rig.expectLoud(page, `${name} in ${label} hears the whisper`);
        await page.locator('[data-whisper-card]').waitFor();
        assert.equal(await page.locator('[data-whisper-card]').innerText(), '📢\nWhisper entrante\nalice desde otra sala\n✕');
        await waitForSound(page, 'ding');
      }
      await alice.locator('[data-room-name="Bravo"].whisper-target').waitFor();
      assert.equal(await alice.locator('[data-room-name="Delta"].whisper-target').count(), 0);
      const erin = await measureReceived(users.erin.page, 1500);
      assert.ok(erin.tracks === 0 || erin.peakDb < SILENT_DB, `erin in Delta hears nothing: ${JSON.stringify(erin)}`);
      assert.equal(await users.erin.page.locator('[data-whisper-card]').count(), 0);
      assert.ok(!(await soundsPlayed(alice)).includes('click'), 'a whisper plays no push-to-talk click');
    } finally {
      await alice.keyboard.up('KeyF');
    }
    await rig.expectSilent(users.carol.page, 'the whisper ended');
    await rig.expectSilent(users.bob.page, 'the microphone closed again in push-to-talk mode');
  });

  test('the fleet button appears with two or more other rooms and whispers to all of them while held', async () => {
    const alice = users.alice.page;
    const fleet = alice.locator('[data-whisper-fleet]');
    assert.equal(await fleet.innerText(), 'Whisper a flota');
    await alice.locator('[data-voice-mode]').click(); // open microphone: the fleet button does not open it
    await fleet.hover();
    await alice.mouse.down();
    try {
      assert.equal(await fleet.innerText(), 'Whisper a flota…');
      await rig.expectLoud(users.erin.page, 'erin in Delta hears the fleet whisper');
      await users.erin.page.locator('[data-whisper-card]').waitFor();
    } finally {
      await alice.mouse.up();
    }
    await rig.expectSilent(users.erin.page, 'the fleet whisper ended');
  });

  test('with "No molestar" the whisper card still shows but no ding plays', async () => {
    const alice = users.alice.page;
    const erin = users.erin.page;
    await erin.locator('[data-whisper-card]').waitFor({ state: 'detached', timeout: 10000 });
    await erin.locator('[data-own-picture]').click({ button: 'right' });
    await erin.locator('[data-status-menu] [data-status="dnd"]').click();
    await erin.locator('[data-own-status="dnd"]').waitFor();
    const dingsBefore = (await soundsPlayed(erin)).filter((k) => k === 'ding').length;
    const fleet = alice.locator('[data-whisper-fleet]');
    await fleet.hover();
    await alice.mouse.down();
    try {
      await erin.locator('[data-whisper-card]').waitFor();
      // Past the ding's spacing, so a ding would have been played by now.
      await new Promise((r) => setTimeout(r, 1000));
      assert.equal((await soundsPlayed(erin)).filter((k) => k === 'ding').length, dingsBefore, 'no ding in "No molestar"');
    } finally {
      await alice.mouse.up();
    }
  });
});
