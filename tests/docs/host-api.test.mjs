// docs/host-api.md lists the host's whole surface: every command registered in a dispatcher, every
// shell operation and every event the C++ emits is in it, and nothing it lists is gone from the code.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, relative } from 'node:path';

const root = new URL('../..', import.meta.url).pathname;

function sources(dir) {
  return readdirSync(dir, { withFileTypes: true }).flatMap((e) => {
    const path = join(dir, e.name);
    if (e.isDirectory()) return sources(path);
    return /\.(cpp|h)$/.test(e.name) && !/_test\.cpp$|fake_|_bench\.cpp$|stress_main\.cpp$/.test(e.name) ? [path] : [];
  });
}

/** Names the code registers and emits, each with the first file that does. */
function surfaceOf(files) {
  const found = new Map();
  const add = (name, file) => found.has(name) || found.set(name, relative(root, file));
  for (const file of files) {
    const text = readFileSync(file, 'utf8');
    // Event names kept in constants: `constexpr const char* kKeyEvent = "global-key";`
    const constants = new Map([...text.matchAll(/\b(k\w+)\s*=\s*"([^"]+)"/g)].map((m) => [m[1], m[2]]));
    for (const m of text.matchAll(/\b(?:dispatcher|shell_ops_)\.add\(\s*"([^"]+)"/g)) add(m[1], file);
    for (const m of text.matchAll(/\bwith_window\(\s*"([^"]+)"/g)) add(m[1], file);
    for (const m of text.matchAll(/\b(?:emit|emit_event)\(\s*"([^"]+)"/g)) add(m[1], file);
    for (const m of text.matchAll(/\b(?:broadcast|report_)\(\s*QStringLiteral\("([^"]+)"\)/g)) add(m[1], file);
    for (const m of text.matchAll(/\bemit_event\(\s*(k\w+)\s*,/g)) {
      const header = constants.get(m[1]) ?? constantFromIncludes(m[1], text, file);
      assert.ok(header, `${relative(root, file)} emits ${m[1]}, whose text was not found`);
      add(header, file);
    }
  }
  return found;
}

function constantFromIncludes(name, text, file) {
  for (const m of text.matchAll(/#include "([^"]+)"/g)) {
    for (const base of [join(root, 'src'), join(root, 'src/host'), join(file, '..')]) {
      try {
        const value = new RegExp(`\\b${name}\\s*=\\s*"([^"]+)"`).exec(readFileSync(join(base, m[1]), 'utf8'));
        if (value) return value[1];
      } catch {
        /* not under this base */
      }
    }
  }
  return null;
}

/** The names in the catalogue's tables: the first cell of each row, in backticks. */
function catalogued(markdown) {
  return new Set([...markdown.matchAll(/^\| `([^`]+)` \|/gm)].map((m) => m[1]));
}

test('every command, shell operation and event of the host is in docs/host-api.md, and nothing more', () => {
  const code = surfaceOf(sources(join(root, 'src')));
  const listed = catalogued(readFileSync(join(root, 'docs/host-api.md'), 'utf8'));
  // The bridge and the input hook cannot be left out by a scan that missed them.
  for (const name of ['bridge_send', 'global-key', 'bridge:paired', 'window.setSize', 'shortcut:pressed']) assert.ok(code.has(name), name);
  const missing = [...code].filter(([name]) => !listed.has(name)).map(([name, file]) => `${name} (${file})`);
  assert.deepEqual(missing, [], 'registered or emitted in the code but not in docs/host-api.md');
  const gone = [...listed].filter((name) => !code.has(name));
  assert.deepEqual(gone, [], 'in docs/host-api.md but no longer in the code');
});

test('the scan sees each way the code names its surface', () => {
  const dir = mkdtempSync(join(tmpdir(), 'host-api-'));
  const file = join(dir, 'surface.cpp');
  writeFileSync(file, [
    'dispatcher.add("cmd_a", f);',
    'shell_ops_.add("op.b", f);',
    'with_window("window.c", f);',
    'st->emit("ev:d", x);',
    'broadcast(QStringLiteral("ev:e"), x);',
    'report_(QStringLiteral("ev:g"), x);',
    'constexpr const char* kThing = "ev-f"; events_->emit_event(kThing, p);',
    'other.add("not_a_command", f);',
  ].join('\n'));
  try {
    assert.deepEqual([...surfaceOf([file]).keys()].sort(), ['cmd_a', 'ev-f', 'ev:d', 'ev:e', 'ev:g', 'op.b', 'window.c']);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});
