// First start, in Chromium and in the desktop host: a user in no channel sees the two ways in as
// buttons; "+ Crear canal" creates a channel that then shows "Invitar" with its code, and
// "Unirse con código" joins another one. Screenshots at 1280×800 and 900×600.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { chromiumDriver, hostDriver, startEngines } from '../lib/engines.mjs';
import { repoRoot } from '../lib/host.mjs';
import { signInHost } from '../lib/host-session.mjs';

const OUT = join(process.env.ZEFRA_ARTEFACTS || join(repoRoot, 'artefacts'), 'screens');
const q = (s) => JSON.stringify(s);
const settle = `new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r(true))))`;
const exists = (sel) => `!!document.querySelector(${q(sel)})`;
const clickButton = (scope, text) =>
  `(() => { const b = [...document.querySelectorAll(${q(`${scope} button`)})].find((x) => x.textContent.trim() === ${q(text)}); if (!b) throw new Error('no button ' + ${q(text)}); b.click(); return true; })()`;
/** Whether the element is shown wholly inside the window with nothing over its centre. */
const reachable = (sel) => `(() => {
  const e = document.querySelector(${q(sel)});
  if (!e) return 'missing';
  const r = e.getBoundingClientRect();
  if (r.width === 0 || r.left < 0 || r.top < 0 || r.right > innerWidth || r.bottom > innerHeight) return 'outside: ' + [r.left, r.top, r.right, r.bottom].map(Math.round);
  const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
  return hit && (e.contains(hit) || hit.contains(e)) ? 'ok' : 'covered by ' + hit?.outerHTML.slice(0, 80);
})()`;
/** Types into the open rail form's field as a user would, for React to see it. */
const fillRailForm = (text) => `(() => {
  const input = document.querySelector('.rail-form input');
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, ${q(text)});
  input.dispatchEvent(new Event('input', { bubbles: true }));
  return true;
})()`;

/**
 * The first-start journey with driver `d`: both buttons reachable at both sizes, the create form
 * from the first, a channel created and selected with its invite code shown, then the join form
 * from the rail joins `other`. Returns every fault found.
 */
async function firstStart(d, other) {
  const problems = [];
  for (const [w, h] of [[1280, 800], [900, 600]]) {
    await d.setSize(w, h);
    await d.waitFor(exists('[data-no-channel]'));
    await d.eval(settle);
    await d.shot(join(OUT, `first-start-${d.target}-${w}x${h}.png`));
    for (const label of ['+ Crear canal', '🔗 Unirse con código']) {
      const found = await d.eval(`(() => { const b = [...document.querySelectorAll('[data-no-channel] button')].find((x) => x.textContent.trim() === ${q(label)}); if (!b) return 'missing'; b.dataset.probe = ${q(label)}; return 'ok'; })()`);
      const where = found === 'ok' ? await d.eval(reachable(`[data-probe=${q(label)}]`)) : found;
      if (where !== 'ok') problems.push(`${w}x${h}: "${label}" ${where}`);
    }
  }

  await d.eval(clickButton('[data-no-channel]', '🔗 Unirse con código'));
  await d.waitFor(exists('[role="dialog"][aria-label="Unirse con código"]'));
  await d.eval(clickButton('.rail-form', 'Cancelar'));
  await d.waitFor(`!${exists('.rail-form')}`);

  await d.eval(clickButton('[data-no-channel]', '+ Crear canal'));
  await d.waitFor(exists('[role="dialog"][aria-label="Crear canal"]'));
  await d.shot(join(OUT, `first-start-${d.target}-900x600-create.png`));
  await d.eval(fillRailForm(`Ala ${d.target}`));
  await d.eval(clickButton('.rail-form', 'Crear'));
  await d.waitFor(exists('[data-channel-invite-code]'));
  const code = await d.eval(`document.querySelector('[data-channel-invite-code]').textContent`);
  if (!/^\S{4,}$/.test(code)) problems.push(`the new channel's invite box shows ${q(code)}`);
  if (await d.eval(exists('[data-no-channel]'))) problems.push('the first-start buttons stay after a channel was created');

  await d.eval(`document.querySelector('.rail button[title="Unirse con código"]').click()`);
  await d.waitFor(exists('[role="dialog"][aria-label="Unirse con código"]'));
  await d.eval(fillRailForm(other.invite_code));
  await d.eval(clickButton('.rail-form', 'Unirse'));
  await d.waitFor(exists(`[data-channel-id="${other.id}"]`));
  return problems;
}

describe('first start without a channel', () => {
  let env;
  let other;

  before(async () => {
    mkdirSync(OUT, { recursive: true });
    env = await startEngines();
    const owner = await env.rig.newUser('eva');
    other = await env.rig.api(owner.token, '/api/channels', 'POST', { name: 'Flota Sur' });
  });

  after(async () => {
    await env?.stop();
  });

  test('in Chromium the empty view offers creating a channel and joining with a code', async () => {
    const { page } = await env.rig.newUser('nuevo');
    await page.mouse.move(36, 300);
    assert.deepEqual(await firstStart(chromiumDriver(page), other), []);
  });

  test('in the desktop host the empty view offers creating a channel and joining with a code', async (t) => {
    if (env.hostSkip) return t.skip(env.hostSkip);
    const host = await env.launchHost();
    await signInHost(host, 'recien');
    assert.deepEqual(await firstStart(hostDriver(host.page), other), []);
  });
});
