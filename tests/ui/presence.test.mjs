// Presence end to end in Chromium against the development service: the status menu, what another
// member sees in the members bar, the status kept across a reload, members in voice first, members
// joining and leaving shown live, and the status control of the voice panel; the last two also
// inside the desktop host.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { HOST_SERVICE_PORT, hostServiceUnavailable, launchHost } from '../lib/host.mjs';
import { hostJoinRoom, serviceCall, signInHost } from '../lib/host-session.mjs';
import { startVoiceEnv, voiceRig } from '../voice/voice-env.mjs';

describe('presence', () => {
  let env;
  let rig;
  let channel;
  let hostSkip;
  let host;
  const users = {};

  const dotOf = (page, name) => page.locator(`[data-members-bar] [data-member="${name}"] .member-dot`);
  const membersOrder = (page) => page.locator('[data-members-bar] [data-member]').evaluateAll((els) => els.map((e) => e.dataset.member));

  async function openChannel(page) {
    await page.reload();
    await page.locator(`[data-channel-id="${channel.id}"]`).click();
    await page.locator('[data-members-bar]').waitFor();
  }

  before(async () => {
    hostSkip = await hostServiceUnavailable();
    // The host only reaches its built-in service origin; Chromium uses the same service.
    env = await startVoiceEnv(hostSkip ? {} : { port: HOST_SERVICE_PORT });
    rig = voiceRig(env);
    for (const name of ['alice', 'bob', 'carl']) users[name] = await rig.newUser(name);
    channel = await rig.api(users.alice.token, '/api/channels', 'POST', { name: 'Estado Norte' });
    await rig.api(users.alice.token, `/api/channels/${channel.id}/rooms`, 'POST', { name: 'Puente', parentId: null });
    for (const name of ['bob', 'carl']) await rig.api(users[name].token, '/api/channels/join', 'POST', { invite_code: channel.invite_code });
  });

  after(async () => {
    await host?.stop();
    await env?.close();
  });

  test('a status chosen from the menu shows to another member, and is kept across a reload', async () => {
    const alice = users.alice.page;
    const bob = users.bob.page;
    await openChannel(bob);
    await openChannel(alice);
    await dotOf(bob, 'alice').and(bob.locator('[data-status="online"]')).waitFor();

    await alice.locator('[data-own-picture]').click({ button: 'right' });
    await alice.locator('[data-status-menu]').waitFor();
    await alice.locator('[data-status-menu] [data-status="dnd"]').click();
    assert.equal(await alice.locator('[data-status-menu]').count(), 0);
    assert.equal(await alice.locator('[data-own-status]').getAttribute('data-own-status'), 'dnd');
    await dotOf(bob, 'alice').and(bob.locator('[data-status="dnd"]')).waitFor({ timeout: 10000 });

    await alice.reload();
    await alice.locator('[data-own-status="dnd"]').waitFor();
    await openChannel(bob);
    await dotOf(bob, 'alice').and(bob.locator('[data-status="dnd"]')).waitFor({ timeout: 10000 });
  });

  test('members in voice come first in the bar, after the user', async () => {
    const bob = users.bob.page;
    await openChannel(bob);
    assert.deepEqual(await membersOrder(bob), ['bob', 'alice', 'carl']);
    await rig.enterRoom(users.carl.page, channel.id, 'Puente');
    await bob.locator('[data-members-bar] [data-member="carl"] [data-in-voice]').waitFor({ timeout: 10000 });
    assert.deepEqual(await membersOrder(bob), ['bob', 'carl', 'alice']);
    assert.equal(await bob.locator('[data-members-count]').innerText(), '1/3');
  });

  test('a member joining by code shows in the bar of a member who has it open, and leaves it on going', async () => {
    const alice = users.alice.page;
    await openChannel(alice);
    const dora = await rig.newUser('dora');
    await rig.api(dora.token, '/api/channels/join', 'POST', { invite_code: channel.invite_code });
    // No reload: the bar follows the service's notice.
    await alice.locator('[data-members-bar] [data-member="dora"]').waitFor({ timeout: 5000 });
    assert.equal(await alice.locator('[data-members-count]').innerText(), '1/4');
    // Her member menu is within reach: a direct message and a friend request.
    await alice.locator('[data-members-bar] [data-member="dora"]').click({ button: 'right' });
    const menu = alice.locator('[data-member-menu="dora"]');
    await menu.waitFor();
    assert.deepEqual(await menu.locator('button').evaluateAll((bs) => bs.map((b) => b.textContent).filter((t) => /Mensaje directo|Añadir amigo/.test(t))), ['Mensaje directo', 'Añadir amigo']);
    await alice.keyboard.press('Escape');

    await rig.api(dora.token, `/api/channels/${channel.id}/leave`, 'POST');
    await alice.locator('[data-members-bar] [data-member="dora"]').waitFor({ state: 'detached', timeout: 5000 });
    assert.equal(await alice.locator('[data-members-count]').innerText(), '1/3');
  });

  test('the own picture in the voice panel opens the status menu and shows the status chosen there', async () => {
    const carl = users.carl.page;
    if ((await carl.locator('[data-voice-panel]').count()) === 0) await rig.enterRoom(carl, channel.id, 'Puente');
    const control = carl.locator('[data-voice-panel] [data-voice-status-control]');
    assert.equal(await control.getAttribute('title'), 'Estado: Disponible — click para cambiar');
    await control.click();
    await carl.locator('[data-status-menu]').waitFor();
    await carl.locator('[data-status-menu] [data-status="afk"]').click();
    assert.equal(await carl.locator('[data-status-menu]').count(), 0);
    assert.equal(await control.getAttribute('title'), 'Estado: Ausente — click para cambiar');
    // The own chip in the room list carries the same status.
    await carl.locator('[data-chip="carl"] [data-chip-status="afk"]').waitFor();
    await control.click();
    await carl.locator('[data-status-menu] [data-status="online"]').click();
    await carl.locator('[data-chip="carl"] [data-chip-status="online"]').waitFor();
  });

  test('inside the desktop host: a member joining shows live in the bar, and the voice panel opens the status menu', async (t) => {
    if (hostSkip) return t.skip(hostSkip);
    host = await launchHost({ binary: 'src/host/zefra', env: { QTWEBENGINE_CHROMIUM_FLAGS: '--disable-gpu --use-fake-device-for-media-stream' } });
    const hp = host.page;
    const token = await signInHost(host, 'hana');
    await serviceCall(env.svc.origin, token, '/api/channels/join', 'POST', { invite_code: channel.invite_code });
    await hostJoinRoom(hp, channel.id, 'Puente');
    await hp.waitFor(`!!document.querySelector('[data-members-bar] [data-member="hana"]')`, 10000);

    const ezra = await rig.newUser('ezra');
    await rig.api(ezra.token, '/api/channels/join', 'POST', { invite_code: channel.invite_code });
    await hp.waitFor(`!!document.querySelector('[data-members-bar] [data-member="ezra"]')`, 5000);

    const control = '[data-voice-panel] [data-voice-status-control]';
    assert.equal(await hp.evaluate(`document.querySelector('${control}').title`), 'Estado: Disponible — click para cambiar');
    await hp.evaluate(`document.querySelector('${control}').click()`);
    await hp.waitFor(`!!document.querySelector('[data-status-menu]')`, 5000);
    await hp.evaluate(`document.querySelector('[data-status-menu] [data-status="dnd"]').click()`);
    await hp.waitFor(`!document.querySelector('[data-status-menu]') && document.querySelector('${control}').title === 'Estado: No molestar — click para cambiar'`, 5000);
    await hp.waitFor(`!!document.querySelector('[data-chip="hana"] [data-chip-status="dnd"]')`, 5000);
  });
});
