// Presence end to end in Chromium against the development service: the status menu, what another
// member sees in the members bar, the status kept across a reload, and members in voice first.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { startVoiceEnv, voiceRig } from '../voice/voice-env.mjs';

describe('presence', () => {
  let env;
  let rig;
  let channel;
  const users = {};

  const dotOf = (page, name) => page.locator(`[data-members-bar] [data-member="${name}"] .member-dot`);
  const membersOrder = (page) => page.locator('[data-members-bar] [data-member]').evaluateAll((els) => els.map((e) => e.dataset.member));

  async function openChannel(page) {
    await page.reload();
    await page.locator(`[data-channel-id="${channel.id}"]`).click();
    await page.locator('[data-members-bar]').waitFor();
  }

  before(async () => {
    env = await startVoiceEnv();
    rig = voiceRig(env);
    for (const name of ['alice', 'bob', 'carl']) users[name] = await rig.newUser(name);
    channel = await rig.api(users.alice.token, '/api/channels', 'POST', { name: 'Estado Norte' });
    await rig.api(users.alice.token, `/api/channels/${channel.id}/rooms`, 'POST', { name: 'Puente', parentId: null });
    for (const name of ['bob', 'carl']) await rig.api(users[name].token, '/api/channels/join', 'POST', { invite_code: channel.invite_code });
  });

  after(async () => {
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
});
