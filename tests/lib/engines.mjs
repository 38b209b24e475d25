// The interface in both engines from one set-up: a development service (on the port the desktop
// host is built for, when that port is free), the interface built against it and served to
// Debian's Chromium, and the host launched on demand. Drivers give a test one way to act on a
// page in either engine.
import { rmSync, writeFileSync } from 'node:fs';
import { HOST_PLUGIN_PORT, HOST_SERVICE_PORT, hostServiceUnavailable, launchHost } from './host.mjs';
import { browserUsers, buildUi, launchChromium, serveStatic, startService } from './ui-env.mjs';

/**
 * Starts the service, the served interface and Chromium; `makeRig` (default `browserUsers`) gets
 * them and makes the users. `hostSkip` says why the host cannot run here, or is null.
 */
export async function startEngines({ makeRig = browserUsers, ...rigOptions } = {}) {
  const hostSkip = await hostServiceUnavailable();
  // The host only reaches its built-in service origin; Chromium uses the same service.
  const svc = await startService(hostSkip ? {} : { port: HOST_SERVICE_PORT, pluginPort: HOST_PLUGIN_PORT });
  const uiDir = buildUi(svc.origin);
  const web = await serveStatic(uiDir);
  const browser = await launchChromium();
  const env = {
    hostSkip,
    svc,
    web,
    browser,
    rig: makeRig({ svc, web, browser, ...rigOptions }),
    host: null,
    /** The desktop program, stopped with the rest. */
    async launchHost(options = {}) {
      env.host = await launchHost({ binary: 'src/host/zefra', ...options });
      return env.host;
    },
    async stop() {
      await env.host?.stop();
      await browser.close();
      await web.close();
      await svc.stop();
      rmSync(uiDir, { recursive: true, force: true });
    },
  };
  return env;
}

/** A Playwright page of Chromium. */
export function chromiumDriver(page) {
  return {
    target: 'chromium',
    eval: (expr) => page.evaluate(expr),
    waitFor: (expr, timeout = 10000) => page.waitForFunction(expr, null, { timeout }),
    press: (code) => page.keyboard.press(code),
    setSize: (width, height) => page.setViewportSize({ width, height }),
    shot: (path) => page.screenshot({ path }),
  };
}

const KEYS = { Escape: { key: 'Escape', windowsVirtualKeyCode: 27 }, KeyF: { key: 'f', text: 'f', windowsVirtualKeyCode: 70 } };

/** The host's main page over the DevTools protocol. */
export function hostDriver(cdp) {
  return {
    target: 'host',
    eval: (expr) => cdp.evaluate(expr),
    waitFor: (expr, timeout = 10000) => cdp.waitFor(expr, timeout),
    async press(code) {
      if (!KEYS[code]) throw new Error(`hostDriver.press: no key description for ${code}`);
      for (const type of ['keyDown', 'keyUp']) await cdp.send('Input.dispatchKeyEvent', { type, code, ...KEYS[code] });
    },
    async setSize(width, height) {
      await cdp.evaluate(`window.__ZEFRA_HOST__.window.setSize(${width}, ${height})`);
      await cdp.waitFor(`innerWidth === ${width} && innerHeight === ${height}`);
    },
    async shot(path) {
      const { data } = await cdp.send('Page.captureScreenshot', { format: 'png' });
      writeFileSync(path, Buffer.from(data, 'base64'));
    },
  };
}
