// Companions speaking the protocol with the interface inside the real host: the state they get,
// remote control of the voice panel, errors, and patches to two companions at once.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { HOST_SERVICE_PORT, hostServiceUnavailable, launchHost } from '../lib/host.mjs';
import { hostJoinRoom, serviceCall, signInHost } from '../lib/host-session.mjs';
import { loopbackCompanion } from '../lib/companion.mjs';
import { restartableService } from '../voice/voice-env.mjs';
import { sleep } from '../lib/wait.mjs';

const msg = (t, d = {}, extra = {}) => JSON.stringify({ v: 1, t, d, ...extra });

describe('companions and the interface', () => {
  let skip = null;
  let svc;
  let host;
  let folder;
  let channel;
  let rooms;
  const companions = [];

  /** The next protocol message of type `t`, skipping others (patches of unrelated changes). */
  async function nextOfType(companion, t, timeoutMs = 5000) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const m = JSON.parse(await companion.next(Math.max(1, deadline - Date.now())));
      if (m.t === t) return m;
    }
  }
  /** The next patch whose voice part says the mode is `muted` (who speaks makes patches too). */
  async function nextMutePatch(companion, muted, timeoutMs = 5000) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const m = await nextOfType(companion, 'state.patch', Math.max(1, deadline - Date.now()));
      if (m.d.voice?.isMuted === muted) return m;
    }
  }
  const connect = async () => {
    const c = await loopbackCompanion(folder);
    companions.push(c);
    return c;
  };
  const storage = (key) => host.page.evaluate(`JSON.parse(localStorage.getItem(${JSON.stringify(key)}))`);

  before(async () => {
    skip = await hostServiceUnavailable();
    if (skip) return;
    svc = await restartableService({ port: HOST_SERVICE_PORT });
    host = await launchHost({ binary: 'src/host/zefra' });
    folder = join(host.home, 'config', 'zefra');
    const token = await signInHost(host, 'mando');
    channel = await serviceCall(svc.origin, token, '/api/channels', 'POST', { name: 'Ala' });
    rooms = [];
    for (const name of ['Puente', 'Hangar'])
      rooms.push(await serviceCall(svc.origin, token, `/api/channels/${channel.id}/rooms`, 'POST', { name, parentId: null }));
    await hostJoinRoom(host.page, channel.id, 'Puente');
  });

  after(async () => {
    for (const c of companions) await c.close().catch(() => {});
    await host?.stop();
    await svc?.stop();
  });

  test('a companion gets "state.full" then "welcome" right after "authed"', async (t) => {
    if (skip) return t.skip(skip);
    const c = await connect();
    const full = JSON.parse(await c.next());
    assert.equal(full.t, 'state.full');
    assert.equal(full.d.user.username, 'mando');
    assert.equal(full.d.selectedChannelId, channel.id);
    assert.deepEqual(full.d.voice.currentRoomId, rooms[0].id);
    assert.deepEqual(full.d.rooms.map((r) => [r.name, r.members]).sort(), [['Hangar', []], ['Puente', ['mando']]]);
    assert.deepEqual(JSON.parse(await c.next()), { v: 1, t: 'welcome', d: { bridgeVersion: 1, clientVersion: '0.48.0' } });
  });

  test('remote control: mute, a version 2 request, volumes, the gate, an unknown channel, a room change', async (t) => {
    if (skip) return t.skip(skip);
    const c = companions[0];
    const mode = () => host.page.evaluate(`document.querySelector('[data-voice-mode]').textContent`);
    assert.equal(await mode(), 'VOX');
    c.send(msg('mute.toggle'));
    await host.page.waitFor(`document.querySelector('[data-voice-mode]').textContent === 'PTT'`);
    await nextMutePatch(c, false);
    c.send(JSON.stringify({ v: 2, t: 'mute.toggle', d: {} }));
    await sleep(300);
    assert.equal(await mode(), 'PTT');

    c.send(msg('volume.user.set', { userId: 'someone', value: 3 }));
    c.send(msg('gate.set', { threshold: -80 }));
    await host.page.waitFor(`JSON.parse(localStorage.getItem('zefra-settings')).state.noiseGateThreshold === -60`);
    assert.equal((await storage('zefra-user-volumes')).state.volumes.someone, 1.5);

    c.send(msg('channel.select', { channelId: 'not-mine' }, { id: 'q-1' }));
    assert.deepEqual((await nextOfType(c, 'error')).d, { code: 'channel-not-found', message: 'Channel not-mine is not in your list', refId: 'q-1' });

    c.send(msg('room.join', { roomId: rooms[1].id }));
    await host.page.waitFor(`document.querySelector('[data-voice-room]')?.textContent === 'Hangar'`, 10000);
    await host.page.waitFor(`!!document.querySelector('[data-voice-status="connected"]')`, 20000);
  });

  test('two companions both get a voice patch; after one leaves, patches wait for "hello"', async (t) => {
    if (skip) return t.skip(skip);
    const [a] = companions;
    const b = await connect();
    await nextOfType(b, 'welcome');
    // The second connect sent the state to both: let it pass.
    await nextOfType(a, 'welcome');
    const changedAt = await host.page.evaluate(`(() => { document.querySelector('[data-voice-mode]').click(); return Date.now(); })()`);
    const delays = await Promise.all([a, b].map(async (c) => {
      await nextMutePatch(c, true);
      return Date.now() - changedAt;
    }));
    // How fast is the benchmark's business (scripts/bench-bridge-patches.mjs); shown for the record.
    t.diagnostic(`patch after ${delays.join(' and ')} ms`);

    await b.close();
    companions.pop();
    await sleep(300);
    await host.page.evaluate(`document.querySelector('[data-voice-mode]').click()`);
    await assert.rejects(nextOfType(a, 'state.patch', 600), /no message/);
    a.send(msg('hello'));
    assert.equal((await nextOfType(a, 'state.full')).d.voice.isMuted, false);
    await host.page.evaluate(`document.querySelector('[data-voice-mode]').click()`);
    await nextMutePatch(a, true);
  });
});
