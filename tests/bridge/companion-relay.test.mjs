// A loopback companion through the real desktop host: it finds the bridge through the port file,
// logs in with the loopback token file, and its text reaches a listener in the page.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { launchHost } from '../lib/host.mjs';
import { connectCompanion } from '../lib/companion.mjs';
import { until } from '../lib/wait.mjs';

describe('companion bridge through the desktop host', () => {
  let host;
  let folder;

  before(async () => {
    host = await launchHost();
    // The host's bridge folder follows XDG_CONFIG_HOME, which launchHost points into its home.
    folder = join(host.home, 'config', 'zefra');
  });

  after(async () => {
    await host?.stop();
  });

  const run = (js) => host.page.evaluate(`(async () => { ${js} })()`);

  test('a loopback companion logs in with the token file and its text reaches a page listener', async () => {
    await run(`
      const h = window.__ZEFRA_HOST__;
      window.bridgeEvents = [];
      for (const name of ['bridge:plugin-connected', 'bridge:incoming', 'bridge:plugin-disconnected'])
        await h.listen(name, (e) => window.bridgeEvents.push([e.event, e.payload]));
      return true;`);

    // The port file is written once the listener is bound.
    const portFile = join(folder, 'bridge.port');
    await until(() => existsSync(portFile));
    const port = Number(readFileSync(portFile, 'utf8'));
    assert.ok(port >= 48799 && port <= 48809, `port ${port}`);
    const token = readFileSync(join(folder, 'bridge.token'), 'utf8').trim();
    assert.match(token, /^[0-9a-f]{64}$/);

    const companion = await connectCompanion(port);
    try {
      assert.equal(await companion.next(), '{"event":"loopback-auth-required","version":1}');
      companion.send(JSON.stringify({ token }));
      assert.equal(await companion.next(), '{"event":"authed"}');
      await host.page.waitFor(`window.bridgeEvents.some(([name]) => name === 'bridge:plugin-connected')`);
      assert.equal(await run(`return await window.__ZEFRA_HOST__.invoke('bridge_connected_count');`), 1);

      // The companion's text reaches the page unchanged, as the payload of "bridge:incoming".
      const request = '{"v":1,"t":"mute.toggle","d":{},"id":"e2e-1"}';
      companion.send(request);
      const incoming = await host.page.waitFor(
        `(() => { const got = window.bridgeEvents.filter(([name]) => name === 'bridge:incoming'); return got.length > 0 && got; })()`,
      );
      assert.deepEqual(incoming, [['bridge:incoming', request]]);

      // And the way back: what the interface hands to "bridge_send" reaches the companion.
      const patch = '{"v":1,"t":"state.patch","d":{"voice":{"isMuted":true}}}';
      assert.equal(await run(`return await window.__ZEFRA_HOST__.invoke('bridge_send', { msg: ${JSON.stringify(patch)} });`), null);
      assert.equal(await companion.next(), patch);
    } finally {
      await companion.close();
    }
    await host.page.waitFor(`window.bridgeEvents.some(([name]) => name === 'bridge:plugin-disconnected')`);
    assert.equal(await run(`return await window.__ZEFRA_HOST__.invoke('bridge_connected_count');`), 0);
  });

  test('a wrong token is refused and nothing reaches the page', async () => {
    const port = Number(readFileSync(join(folder, 'bridge.port'), 'utf8'));
    const before = await run(`return window.bridgeEvents.length;`);
    const companion = await connectCompanion(port);
    try {
      assert.equal(await companion.next(), '{"event":"loopback-auth-required","version":1}');
      companion.send(JSON.stringify({ token: '0'.repeat(64) }));
      assert.equal(await companion.next(), '{"event":"auth-failed","reason":"bad-token"}');
      await companion.closed; // closed by the bridge
    } finally {
      await companion.close();
    }
    assert.equal(await run(`return window.bridgeEvents.length;`), before);
    assert.equal(await run(`return await window.__ZEFRA_HOST__.invoke('bridge_connected_count');`), 0);
  });
});
