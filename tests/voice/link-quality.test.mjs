// The voice panel's link reading end to end in Debian's Chromium against the real service and SFU:
// after joining, the status row's tooltip gives the measured round trip and a word for the link.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { startVoiceEnv, voiceRig } from './voice-env.mjs';

describe('the link reading in the voice panel', () => {
  let env;
  let rig;

  before(async () => {
    env = await startVoiceEnv();
    rig = voiceRig(env);
  });

  after(async () => {
    await env?.close();
  });

  test('on loopback the status row reads a round trip in ms and "excelente"', async () => {
    const alice = await rig.newUser('alice');
    const bob = await rig.newUser('bob');
    const channel = await rig.api(alice.token, '/api/channels', 'POST', { name: 'Escuadra Enlace' });
    await rig.api(alice.token, `/api/channels/${channel.id}/rooms`, 'POST', { name: 'Carrack', parentId: null });
    await rig.api(bob.token, '/api/channels/join', 'POST', { invite_code: channel.invite_code });
    await rig.enterRoom(alice.page, channel.id, 'Carrack');
    await rig.enterRoom(bob.page, channel.id, 'Carrack');
    // Bob sends and receives, so both of his transports and an inbound stream are read.
    await rig.expectLoud(bob.page, 'bob hears alice');

    const status = bob.page.locator('[data-voice-status][data-voice-rtt]');
    await status.waitFor({ timeout: 15000 });
    const title = await status.getAttribute('title');
    const rtt = await status.getAttribute('data-voice-rtt');
    assert.match(title, /^Ida y vuelta: \d+ ms · Enlace: excelente$/);
    assert.ok(title.startsWith(`Ida y vuelta: ${rtt} ms`), `${title} vs ${rtt}`);
    assert.ok(Number(rtt) >= 0 && Number(rtt) < 100, `round trip ${rtt} ms on loopback`);
    assert.equal(await status.getAttribute('data-voice-status'), 'connected');

    // The figure comes from the browser's own measurement of the selected candidate pair.
    const measured = await bob.page.evaluate(async () => {
      const rtts = [];
      for (const pc of window.__pcs.filter((p) => p.connectionState === 'connected')) {
        const stats = await pc.getStats();
        stats.forEach((s) => {
          if (s.type === 'transport' && s.selectedCandidatePairId) rtts.push(stats.get(s.selectedCandidatePairId)?.currentRoundTripTime);
        });
      }
      return rtts;
    });
    assert.ok(measured.length >= 2 && measured.every((s) => typeof s === 'number'), JSON.stringify(measured));

    await bob.page.locator('[data-voice-leave]').click();
    await bob.page.locator('[data-voice-panel]').waitFor({ state: 'detached' });
  });
});
