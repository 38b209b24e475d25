// The Debian package of the desktop program: built from the current build, it names the Debian
// libraries the program needs, and its executable, unpacked into a throw-away root, starts and
// loads the interface.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { buildDir, launchHost, repoRoot } from '../lib/host.mjs';

describe('the Debian package', () => {
  let deb;
  let root;

  before(() => {
    const out = execFileSync(join(repoRoot, 'scripts/make-deb.sh'), { env: { ...process.env, ZEFRA_BUILD: buildDir } }).toString();
    deb = out.trim().split('\n').pop();
    root = mkdtempSync(join(tmpdir(), 'zefra-deb-'));
  });
  after(() => rmSync(root, { recursive: true, force: true }));

  test('names its dependencies and installs the program, its desktop file and icons', () => {
    const info = execFileSync('dpkg-deb', ['-I', deb]).toString();
    assert.match(info, /Package: zefra-doza/);
    const depends = info.match(/^ Depends: (.*)$/m)?.[1] ?? '';
    for (const lib of ['libqt6webenginecore6', 'libqt6webenginecore6-bin', 'libqt6webenginewidgets6', 'libqt6webchannel6', 'libsecret-1-0', 'libsodium23', 'libbrotli1', 'libxi6']) {
      assert.ok(depends.includes(lib), `Depends names ${lib}: ${depends}`);
    }
    execFileSync('dpkg', ['-x', deb, root]);
    for (const file of ['usr/bin/zefra', 'usr/share/applications/zud.izavadeza.voz.desktop',
      'usr/share/icons/hicolor/128x128/apps/zud.izavadeza.voz.png']) {
      assert.ok(existsSync(join(root, file)), `${file} is in the package`);
    }
  });

  test('the packaged program starts and loads the interface', async () => {
    const host = await launchHost({ binary: join(root, 'usr/bin/zefra') });
    try {
      // Signed out or, with a session left in the keyring by an earlier test, signed in.
      await host.page.waitFor(`!!document.querySelector('.signin') || document.body.innerText.includes('Selecciona un canal')`, 20000).catch(async (err) => {
        const page = await host.page.evaluate(`document.body.innerText.slice(0, 300)`).catch(() => '?');
        throw new Error(`${err.message}; the page shows ${JSON.stringify(page)}; stderr: ${host.stderr.slice(-15).join(' | ')}`);
      });
      assert.equal(await host.page.evaluate(`location.href`), 'zefra://app/index.html');
    } finally {
      await host.stop();
    }
  });
});
