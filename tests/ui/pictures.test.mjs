// People's pictures end to end: a picture set through the profile route is stored by the service
// and shown from its URL, in Chromium and inside the desktop host (whose content policy must let
// the service's origin serve pictures).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { startEngines } from '../lib/engines.mjs';
import { serviceCall, signInHost } from '../lib/host-session.mjs';

// An 8 by 8 red PNG; the service stores every picture as a 256 by 256 JPEG.
const PNG = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAgAAAAICAIAAABLbSncAAAAEUlEQVR4nGO4YGCAFTEMLQkA2ntMAeuWKpoAAAAASUVORK5CYII=';
const STORED_SIDE = 256;

/** In-page: the image inside `selector`, with what it loaded. */
const pictureIn = (selector) => `(() => {
  const img = document.querySelector(${JSON.stringify(`${selector} img`)});
  return img ? { src: img.src, complete: img.complete, width: img.naturalWidth } : null;
})()`;

describe('pictures', () => {
  let env;
  let svc;
  let rig;
  let channel;
  const users = {};

  async function setPicture(token) {
    const { user } = await serviceCall(svc.origin, token, '/api/auth/profile', 'PATCH', { avatarUrl: PNG });
    assert.match(user.avatarUrl, new RegExp(`^/api/users/${user.id}/avatar\\?v=[0-9a-f]{16}$`));
    return { id: user.id, url: `${svc.origin}${user.avatarUrl}` };
  }

  before(async () => {
    env = await startEngines();
    ({ svc, rig } = env);
    for (const name of ['ana', 'bob']) users[name] = await rig.newUser(name);
    channel = await rig.api(users.ana.token, '/api/channels', 'POST', { name: 'Retratos' });
    await rig.api(users.bob.token, '/api/channels/join', 'POST', { invite_code: channel.invite_code });
    users.ana.picture = await setPicture(users.ana.token);
  });

  after(async () => {
    await env?.stop();
  });

  test('in Chromium the own picture and another member\'s load from the service\'s URL', async () => {
    const { page: ana } = users.ana;
    const { page: bob } = users.bob;
    await ana.reload();
    await ana.waitForFunction(`(${pictureIn('[data-own-picture]')})?.complete === true`, null, { timeout: 15000 });
    assert.deepEqual(await ana.evaluate(pictureIn('[data-own-picture]')), { src: users.ana.picture.url, complete: true, width: STORED_SIDE });

    await bob.reload();
    await bob.locator(`[data-channel-id="${channel.id}"]`).click();
    const inBar = '[data-members-bar] [data-member="ana"]';
    await bob.waitForFunction(`(${pictureIn(inBar)})?.complete === true`, null, { timeout: 15000 });
    assert.deepEqual(await bob.evaluate(pictureIn(inBar)), { src: users.ana.picture.url, complete: true, width: STORED_SIDE });
  });

  test('in the desktop host the own picture and another member\'s load from the service\'s URL', async (t) => {
    if (env.hostSkip) return t.skip(env.hostSkip);
    const host = await env.launchHost();
    const hp = host.page;
    const token = await signInHost(host, 'dana');
    await serviceCall(svc.origin, token, '/api/channels/join', 'POST', { invite_code: channel.invite_code });
    const dana = await setPicture(token);

    // Reloaded: the session's refresh brings the new picture, and the joined channel shows.
    await hp.evaluate('window.__beforeReload = true; location.reload(); true');
    await hp.waitFor(`!window.__beforeReload && !!document.querySelector('[data-channel-id="${channel.id}"]')`, 15000);
    // Width 0 would be a picture the page may not load (the content policy) or could not decode.
    await hp.waitFor(`(${pictureIn('[data-own-picture]')})?.complete === true`, 15000);
    assert.deepEqual(await hp.evaluate(pictureIn('[data-own-picture]')), { src: dana.url, complete: true, width: STORED_SIDE });

    await hp.evaluate(`document.querySelector('[data-channel-id="${channel.id}"]').click()`);
    const inBar = '[data-members-bar] [data-member="ana"]';
    await hp.waitFor(`(${pictureIn(inBar)})?.complete === true`, 15000);
    assert.deepEqual(await hp.evaluate(pictureIn(inBar)), { src: users.ana.picture.url, complete: true, width: STORED_SIDE });
  });
});
