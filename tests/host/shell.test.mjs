// The real desktop host under Xvfb, around a small test page, driven over the DevTools protocol.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { createServer } from 'node:http';
import { listTargets } from '../lib/cdp.mjs';
import { findWindows, launchHost } from '../lib/host.mjs';
import { sleep, until } from '../lib/wait.mjs';

describe('desktop host shell', () => {
  let host;
  let web;
  let webOrigin;

  before(async () => {
    // A foreign web page, to check that other origins never reach the command channel.
    web = createServer((req, res) => {
      res.setHeader('content-type', 'text/html');
      // A page to open with window.open, as the interface opens the sign-in page.
      if (req.url.startsWith('/popup')) return res.end('<!doctype html><title>host test popup</title><p>popup');
      // Tries both ways of writing the clipboard, without a user gesture, when asked by a message.
      if (req.url.startsWith('/clipboard')) {
        return res.end(`<!doctype html><title>host test clipboard</title><script>
          window.tryClipboard = async (text) => {
            let asyncApi;
            try { await navigator.clipboard.writeText(text); asyncApi = 'written'; } catch (e) { asyncApi = e.name; }
            const area = document.createElement('textarea');
            area.value = text;
            document.body.appendChild(area);
            area.select();
            return { asyncApi, command: document.execCommand('copy') };
          };
          window.addEventListener('message', async (e) => parent.postMessage(await window.tryClipboard(e.data), '*'));
        </script>`);
      }
      res.end(`<!doctype html><script>
        parent.postMessage({ qt: typeof qt, host: typeof window.__ZEFRA_HOST__ }, '*');
      </script>`);
    });
    await new Promise((r) => web.listen(0, '127.0.0.1', r));
    webOrigin = `http://127.0.0.1:${web.address().port}`;
    host = await launchHost();
  });

  after(async () => {
    try {
      await host?.stop();
    } finally {
      web?.closeAllConnections();
      web?.close();
    }
  });

  const run = (js) => host.page.evaluate(`(async () => { ${js} })()`);
  const outcome = (call) =>
    run(`try { return { ok: await ${call} }; } catch (e) { return { error: e }; }`);

  test('exposes the host object with the window label and the version', async () => {
    assert.deepEqual(
      await run(`const h = window.__ZEFRA_HOST__; return [h.window.label, await h.app.getVersion(), typeof h.invoke];`),
      ['main', '0.48.0', 'function'],
    );
  });

  test('refuses unknown and case-different command names with the name as sent', async () => {
    for (const name of ['Auth_Token_Get', 'AUTH_TOKEN_GET', 'no_such_command']) {
      assert.deepEqual(await outcome(`__ZEFRA_HOST__.invoke(${JSON.stringify(name)}, {})`), {
        error: `command ${name} not found`,
      });
    }
  });

  test('refuses wrongly typed arguments before the handler runs', async () => {
    assert.deepEqual(await outcome(`__ZEFRA_HOST__.invoke('auth_token_set', { token: 5 })`), {
      error: 'invalid args `token` for command `auth_token_set`: invalid type: integer `5`, expected a string',
    });
    assert.deepEqual(await outcome(`__ZEFRA_HOST__.invoke('auth_token_set', {})`), {
      error: 'invalid args `token` for command `auth_token_set`: missing field `token`',
    });
  });

  test('reaches the companion bridge through its commands', async () => {
    assert.deepEqual(await outcome(`__ZEFRA_HOST__.invoke('bridge_connected_count')`), { ok: 0 });
    assert.deepEqual(await outcome(`__ZEFRA_HOST__.invoke('bridge_set_lan_mode', { enabled: true })`), {
      error: 'invalid args `intentToken` for command `bridge_set_lan_mode`: missing field `intentToken`',
    });
    const info = await outcome(`__ZEFRA_HOST__.invoke('bridge_get_pairing_info')`);
    assert.equal(info.ok.lan_mode, false);
    // Results keep the key order the host built them in.
    assert.deepEqual(Object.keys(info.ok), ['lan_mode', 'pin', 'pin_remaining_secs', 'paired_devices']);
  });

  test('stores, reads and clears the token in the credential store', async () => {
    const token = 'tok-\u{1F680}-' + 'a'.repeat(40);
    assert.deepEqual(await outcome(`__ZEFRA_HOST__.invoke('auth_token_clear')`), { ok: null });
    assert.deepEqual(await outcome(`__ZEFRA_HOST__.invoke('auth_token_get')`), { ok: null });
    assert.deepEqual(await outcome(`__ZEFRA_HOST__.invoke('auth_token_set', { token: ${JSON.stringify(token)} })`), { ok: null });
    assert.deepEqual(await outcome(`__ZEFRA_HOST__.invoke('auth_token_get')`), { ok: token });
    assert.deepEqual(await outcome(`__ZEFRA_HOST__.invoke('auth_token_clear')`), { ok: null });
    assert.deepEqual(await outcome(`__ZEFRA_HOST__.invoke('auth_token_clear')`), { ok: null });
    assert.deepEqual(await outcome(`__ZEFRA_HOST__.invoke('auth_token_get')`), { ok: null });
  });

  test('a token holding U+0000 comes back whole', async () => {
    for (const token of ['ab\u0000cd', '\u0000', 'tok\u0000\u{1F680}\u0000']) {
      assert.deepEqual(await outcome(`__ZEFRA_HOST__.invoke('auth_token_set', { token: ${JSON.stringify(token)} })`), { ok: null });
      assert.deepEqual(await outcome(`__ZEFRA_HOST__.invoke('auth_token_get')`), { ok: token });
    }
    assert.deepEqual(await outcome(`__ZEFRA_HOST__.invoke('auth_token_clear')`), { ok: null });
  });

  test('a relative request for a missing path gets the HTML document', async () => {
    const r = await run(`return await window.xhr('missing/route?x=1');`);
    assert.equal(r.status, 200);
    assert.match(r.type, /^text\/html/);
    assert.match(r.body, /<title>host test page<\/title>/);
    assert.match(r.body, /^<!doctype html>\s*<html>\s*<head><meta http-equiv="Content-Security-Policy" content="default-src 'self' zefra: ipc:; script-src 'self' 'wasm-unsafe-eval' blob: 'sha256-/);
    const js = await run(`return await window.xhr('/app.js');`);
    assert.equal(js.status, 200);
    assert.match(js.type, /^text\/javascript/);
    assert.doesNotMatch(js.body, /Content-Security-Policy/);
  });

  test('the policy allows the packed inline script and blocks an injected one', async () => {
    const r = await run(`
      const violations = [];
      document.addEventListener('securitypolicyviolation', (e) => violations.push(e.violatedDirective));
      const s = document.createElement('script');
      s.textContent = 'window.injectedRan = true;';
      document.body.appendChild(s);
      await new Promise((r) => setTimeout(r, 200));
      return { packed: window.packedInlineRan === true, injected: window.injectedRan === true, violations };`);
    assert.equal(r.packed, true);
    assert.equal(r.injected, false);
    assert.ok(r.violations.some((v) => v.startsWith('script-src')), JSON.stringify(r.violations));
  });

  test('events reach every window, the sender included, until unlistened', async () => {
    const r = await run(`
      const h = window.__ZEFRA_HOST__;
      const got = [];
      const stop = await h.listen('test:ping', (e) => got.push(e.payload));
      await h.emit('test:ping', { n: 1, s: 'ñ', big: 2 ** 53, nested: { z: 1, a: [null, true] } });
      await new Promise((r) => setTimeout(r, 150));
      stop();
      await h.emit('test:ping', { n: 2 });
      await new Promise((r) => setTimeout(r, 150));
      return got;`);
    assert.deepEqual(r, [{ n: 1, s: 'ñ', big: 2 ** 53, nested: { z: 1, a: [null, true] } }]);
    assert.deepEqual(Object.keys(r[0].nested), ['z', 'a']);
  });

  test('creates, finds, messages and closes a second window', async () => {
    const create = `__ZEFRA_HOST__.windows.create('overlay', {
      title: 'Zefra Overlay', width: 240, height: 280, minWidth: 120, minHeight: 80, x: 48, y: 48,
      transparent: true, decorations: false, alwaysOnTop: true, skipTaskbar: true, focus: false }).then((w) => w.label)`;
    assert.deepEqual(await outcome(create), { ok: 'overlay' });
    assert.deepEqual(await outcome(create), { error: 'a window with label `overlay` already exists' });
    assert.deepEqual(await outcome(`__ZEFRA_HOST__.windows.getByLabel('overlay').then((w) => w && w.label)`), { ok: 'overlay' });

    const overlay = await host.pageFor((t) => t.url.startsWith('zefra://app/') && t.webSocketDebuggerUrl !== host.page.ws.url);
    try {
      await overlay.waitFor(`typeof window.__ZEFRA_HOST__ === 'object' && window.__ZEFRA_HOST__.window.label === 'overlay'`);
      await overlay.evaluate(`window.__ZEFRA_HOST__.listen('overlay:state', (e) => window.events.push(e.payload)).then(() => true)`);
      await run(`await __ZEFRA_HOST__.emit('overlay:state', { inRoom: true }); return true;`);
      assert.deepEqual(await overlay.waitFor(`window.events.length > 0 && window.events`), [{ inRoom: true }]);

      const [win] = await until(() => findWindows('Zefra Overlay').length && findWindows('Zefra Overlay'));
      assert.deepEqual([win.width, win.height], [240, 280]);

      assert.deepEqual(await outcome(`__ZEFRA_HOST__.windows.getByLabel('overlay').then((w) => w.setIgnoreCursorEvents(true))`), { ok: null });
      assert.deepEqual(await outcome(`__ZEFRA_HOST__.windows.getByLabel('overlay').then((w) => w.setSize(300, 200))`), { ok: null });
      await until(() => findWindows('Zefra Overlay')[0]?.width === 300);
    } finally {
      overlay.close();
    }
    assert.deepEqual(await outcome(`__ZEFRA_HOST__.windows.getByLabel('overlay').then((w) => w.close())`), { ok: null });
    await until(async () => (await outcome(`__ZEFRA_HOST__.windows.getByLabel('overlay')`)).ok === null);
    assert.deepEqual(await outcome(`__ZEFRA_HOST__.windows.create('x', { url: 'https://example.com/' })`), {
      error: "invalid window option `url`: only the program's own pages can be opened",
    });
  });

  const popupWindowCloses = {
    'from the page that opened it': () => run(`window.popup.close(); return true;`),
    // As a user's forced close: the native window is destroyed under the program.
    'as a user, by destroying its window': (win) => execFileSync('xdotool', ['windowclose', win.id]),
  };
  for (const [how, close] of Object.entries(popupWindowCloses)) {
    test(`a popup opened with window.open goes away when closed ${how}`, async () => {
      const popupUrl = `${webOrigin}/popup`;
      const popupTargets = async () => (await listTargets(host.port)).filter((t) => t.url === popupUrl);
      await run(`window.popup = window.open(${JSON.stringify(popupUrl)}, 'zefra-test-popup', 'width=400,height=300'); return true;`);
      const [win] = await until(() => findWindows('host test popup').length && findWindows('host test popup'));
      await until(async () => (await popupTargets()).length === 1);
      assert.equal(await run(`return window.popup.closed;`), false);

      await close(win);
      await host.page.waitFor(`window.popup.closed === true`);
      // The page itself is gone, not only marked as closing in the opener.
      await until(async () => (await popupTargets()).length === 0);
      assert.equal(findWindows('host test popup').length, 0);
    });
  }

  /** The X clipboard's text, or null when nobody holds it. */
  const xClipboard = () => {
    try {
      return execFileSync('xclip', ['-o', '-selection', 'clipboard'], { stdio: ['ignore', 'pipe', 'ignore'] }).toString();
    } catch {
      return null;
    }
  };
  /** Gives a window the keyboard focus, as pages may only use the clipboard while focused. */
  const focusWindow = async (title) => {
    const [win] = await until(() => findWindows(title).length && findWindows(title));
    execFileSync('xdotool', ['windowfocus', '--sync', win.id]);
  };
  const appClipboardText = `zefra-invite-${process.pid}`;

  test("the program's own page writes the clipboard", async () => {
    await run(`await __ZEFRA_HOST__.window.setTitle('Zefra DoZA - clipboard'); return true;`);
    await focusWindow('Zefra DoZA - clipboard');
    const written = await run(`
      try { await navigator.clipboard.writeText(${JSON.stringify(appClipboardText)}); return 'written'; } catch (e) { return String(e); }`);
    assert.equal(written, 'written');
    await until(() => xClipboard() === appClipboardText);
  });

  const foreignClipboardPages = {
    'a sandboxed frame, as plugins are framed': async (text) => {
      await focusWindow('Zefra DoZA - clipboard');
      return run(`
        const f = document.createElement('iframe');
        f.sandbox = 'allow-scripts allow-forms';
        f.src = ${JSON.stringify(webOrigin + '/clipboard')};
        await new Promise((resolve) => { f.onload = resolve; document.body.appendChild(f); });
        const answer = new Promise((resolve) => window.addEventListener('message', (e) => resolve(e.data), { once: true }));
        f.contentWindow.postMessage(${JSON.stringify(text)}, '*');
        try { return await answer; } finally { f.remove(); }`);
    },
    'a popup': async (text) => {
      const url = `${webOrigin}/clipboard?popup`;
      await run(`window.clipboardPopup = window.open(${JSON.stringify(url)}, 'zefra-test-clipboard', 'width=300,height=200'); return true;`);
      const popup = await host.pageFor((t) => t.url === url);
      try {
        await popup.waitFor(`typeof window.tryClipboard === 'function'`);
        await focusWindow('host test clipboard');
        return await popup.evaluate(`window.tryClipboard(${JSON.stringify(text)})`);
      } finally {
        popup.close();
        await run(`window.clipboardPopup.close(); return true;`);
      }
    },
  };
  for (const [where, attempt] of Object.entries(foreignClipboardPages)) {
    test(`a foreign page (${where}) cannot write the clipboard unasked`, async () => {
      const text = `foreign-${where}`;
      const r = await attempt(text);
      assert.notEqual(r.asyncApi, 'written');
      assert.equal(r.command, false);
      assert.notEqual(xClipboard(), text);
    });
  }

  test('the main window keeps its title setting and its minimum size', async () => {
    await run(`await __ZEFRA_HOST__.window.setTitle('Zefra DoZA - test'); return true;`);
    const [win] = await until(() => findWindows('Zefra DoZA - test').length && findWindows('Zefra DoZA - test'));
    assert.deepEqual([win.width, win.height], [1280, 800]);
    await run(`await __ZEFRA_HOST__.window.setSize(500, 400); return true;`);
    await until(() => findWindows('Zefra DoZA - test')[0]?.width === 900);
    assert.equal(findWindows('Zefra DoZA - test')[0].height, 600);
    await run(`await __ZEFRA_HOST__.window.setSize(1280, 800); return true;`);
  });

  test('foreign pages get no command channel and cannot replace the page', async () => {
    const r = await run(`
      const msg = new Promise((resolve) => window.addEventListener('message', (e) => resolve(e.data), { once: true }));
      const f = document.createElement('iframe');
      f.src = ${JSON.stringify(webOrigin + '/')};
      document.body.appendChild(f);
      return await msg;`);
    assert.deepEqual(r, { qt: 'undefined', host: 'undefined' });

    await run(`location.href = ${JSON.stringify(webOrigin + '/')}; return true;`);
    await sleep(500);
    assert.equal(await run(`return location.origin + '|' + typeof window.__ZEFRA_HOST__;`), 'zefra://app|object');
  });
});

describe('system-wide shortcuts', () => {
  test('register, ask, refuse malformed, doubled and taken ones, and report a press made in another program', async () => {
    const first = await launchHost();
    const second = await launchHost();
    const xdotool = (...args) => execFileSync('xdotool', args).toString().trim();
    const call = (host, code) =>
      host.page.evaluate(`(async () => { const g = __ZEFRA_HOST__.globalShortcut; try { return { ok: await (${code}) }; } catch (error) { return { error: String(error) }; } })()`);
    try {
      assert.deepEqual(await call(first, `g.register('CmdOrCtrl+Alt+K', (a) => (window.pressed = (window.pressed || []).concat(a)))`), { ok: null });
      assert.deepEqual(await call(first, `g.isRegistered('CommandOrControl+Alt+K')`), { ok: true });
      assert.deepEqual(await call(first, `g.register('Alt+Ctrl+k', () => {})`), { error: 'already registered: Alt+Ctrl+k' });
      assert.deepEqual(await call(first, `g.register('Ctrl+', () => {})`), { error: 'invalid accelerator: Ctrl+' });
      // Another program holding the key combination: here a second copy of the host.
      assert.deepEqual(await call(second, `g.register('Ctrl+Alt+K', () => {})`), { error: 'shortcut taken by another program: CommandOrControl+Alt+K' });
      assert.deepEqual(await call(second, `g.isRegistered('Ctrl+Alt+K')`), { ok: false });

      const other = spawn('xev', ['-name', 'zefra shortcut other', '-geometry', '100x100+900+600'], { stdio: 'ignore' });
      try {
        const otherId = (await until(() => findWindows('zefra shortcut other')[0])).id;
        xdotool('windowfocus', '--sync', otherId);
        // Caps Lock on: the grab holds for every lock state.
        xdotool('key', 'Caps_Lock');
        xdotool('key', 'ctrl+alt+k');
        xdotool('key', 'Caps_Lock');
        xdotool('key', 'ctrl+k');
        await first.page.waitFor(`(window.pressed || []).length === 1`);
        await sleep(300);
        assert.deepEqual(await first.page.evaluate('window.pressed'), ['CmdOrCtrl+Alt+K']);
      } finally {
        other.kill();
      }

      assert.deepEqual(await call(first, `g.unregister('ctrl+alt+K')`), { ok: null });
      assert.deepEqual(await call(first, `g.unregister('Ctrl+Alt+K')`), { error: 'not registered: Ctrl+Alt+K' });
      // Given back, the combination is free for the other program.
      assert.deepEqual(await call(second, `g.register('Ctrl+Alt+K', () => {})`), { ok: null });
    } finally {
      await first.stop();
      await second.stop();
    }
  });
});

describe('desktop host shutdown', () => {
  test('closing the main window closes the other windows and ends the process cleanly', async () => {
    const host = await launchHost();
    try {
      await host.page.evaluate(`__ZEFRA_HOST__.windows.create('overlay', { title: 'Zefra Overlay', width: 200, height: 200 }).then(() => true)`);
      await until(() => findWindows('Zefra Overlay').length > 0);
      host.page.evaluate(`__ZEFRA_HOST__.window.close()`).catch(() => {});
      const { code, signal } = await Promise.race([
        host.exited,
        sleep(10000).then(() => ({ code: 'still running' })),
      ]);
      assert.equal(signal, null);
      assert.equal(code, 0);
      assert.equal(findWindows('Zefra Overlay').length, 0);
    } finally {
      await host.stop();
    }
  });
});

describe('desktop host with the interface', () => {
  test('the interface sets the window title from the version', async () => {
    const host = await launchHost({ binary: 'src/host/zefra' });
    try {
      await until(() => findWindows('Zefra DoZA - 0.48.0').length > 0, 10000);
      assert.equal(await host.page.evaluate(`document.querySelector('[role=status]') === null`), true);
    } finally {
      await host.stop();
    }
  });
});
