// The interface inside the real host, used as a user would: signing in through the service's
// sign-in page, and entering a voice room of a channel.
import assert from 'node:assert/strict';
import { sleep } from './wait.mjs';

const click = (sel) => `(() => { const e = document.querySelector(${JSON.stringify(sel)}); if (!e) return false; e.click(); return true; })()`;

/** Signs `username` in from the sign-in screen of `host`'s main page; returns the session token. */
export async function signInHost(host, username) {
  const hp = host.page;
  await hp.waitFor(`!!Array.from(document.querySelectorAll('button')).find((b) => b.textContent.includes('Continuar con Google'))`);
  await hp.evaluate(`Array.from(document.querySelectorAll('button')).find((b) => b.textContent.includes('Continuar con Google')).click()`);
  const popup = await host.pageFor((p) => p.url.includes('/api/auth/google/start?session_id='));
  await popup.waitFor(`!!document.querySelector('input[name=username]')`);
  await popup.evaluate(`(() => { document.querySelector('input[name=username]').value = ${JSON.stringify(username)}; document.querySelector('form').submit(); return true; })()`);
  popup.close();
  await hp.waitFor(`!!document.querySelector('[title="Crear canal"]')`, 15000);
  return hp.evaluate(`window.__ZEFRA_HOST__.invoke('auth_token_get')`);
}

/** A REST call to the service at `origin` as the holder of `token`; fails the test on an error status. */
export async function serviceCall(origin, token, path, method = 'GET', body) {
  const res = await fetch(`${origin}${path}`, {
    method,
    headers: { Authorization: `Bearer ${token}`, ...(body ? { 'content-type': 'application/json' } : {}) },
    body: body ? JSON.stringify(body) : undefined,
  });
  assert.ok(res.ok, `${method} ${path}: ${res.status}`);
  return res.json();
}

/** Reloads the host's page (to see a channel made meanwhile), selects the channel and joins the room. */
export async function hostJoinRoom(hp, channelId, roomName) {
  await hp.evaluate(`location.reload()`);
  await sleep(500);
  await hp.waitFor(`!!document.querySelector('[data-channel-id="${channelId}"]')`, 15000);
  await hp.evaluate(click(`[data-channel-id="${channelId}"]`));
  await hp.waitFor(`!!document.querySelector('[data-dock="voice-rooms"]')`, 10000);
  if (!(await hp.evaluate(`!!document.querySelector('[data-module-id="voice-rooms"]')`))) await hp.evaluate(click('[data-dock="voice-rooms"]'));
  await hp.waitFor(`!!document.querySelector('[data-room-name=${JSON.stringify(roomName)}]')`, 10000);
  await hp.evaluate(click(`[data-room-name=${JSON.stringify(roomName)}]`));
  await hp.waitFor(`!!document.querySelector('[data-voice-status="connected"]')`, 20000);
}

/**
 * The same for a signed-in browser user (a Playwright page): joins the channel by its invitation
 * and enters the room. Returns the user's token.
 */
export async function browserJoinRoom(page, origin, channel, roomName) {
  const token = await page.evaluate(() => localStorage.getItem('zefra-auth-token-web'));
  await serviceCall(origin, token, '/api/channels/join', 'POST', { invite_code: channel.invite_code });
  await browserEnterRoom(page, channel.id, roomName);
  return token;
}

/** A browser member of the channel reloads (to see it), selects it and enters the room. */
export async function browserEnterRoom(page, channelId, roomName) {
  await page.reload();
  await page.locator(`[data-channel-id="${channelId}"]`).click();
  await page.mouse.move(640, 790);
  await page.locator('[data-dock="voice-rooms"]').waitFor();
  if ((await page.locator('[data-module-id="voice-rooms"]').count()) === 0) await page.locator('[data-dock="voice-rooms"]').click();
  await page.locator(`[data-room-name="${roomName}"]`).click();
  await page.locator('[data-voice-status="connected"]').waitFor({ timeout: 20000 });
}
