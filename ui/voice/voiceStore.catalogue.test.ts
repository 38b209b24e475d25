// Every module that reacts to the voice store is in the table at the head of voiceStore.ts.
import { readdirSync, readFileSync } from 'node:fs';
import { join, relative } from 'node:path';
import { describe, expect, it } from 'vitest';

const ui = join(__dirname, '..');

function sources(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((e) => {
    const path = join(dir, e.name);
    if (e.isDirectory()) return e.name === 'node_modules' || e.name === 'dist' ? [] : sources(path);
    return /\.tsx?$/.test(e.name) && !/\.test\.tsx?$/.test(e.name) ? [path] : [];
  });
}

/** The modules named in the first column of the table in `header`. */
export function catalogue(header: string): Set<string> {
  return new Set([...header.matchAll(/^\/\/ \| ([\w/.-]+\.tsx?)\s+\|/gm)].map((m) => m[1]));
}

/** Files (relative to ui/) whose code subscribes to the voice store. */
export function subscribers(files: { path: string; text: string }[]): string[] {
  return files.filter((f) => /\buseVoiceStore\.subscribe\(/.test(f.text)).map((f) => f.path);
}

describe('the voice store catalogue', () => {
  it('lists every module that subscribes, and no module that does not', () => {
    const files = sources(ui).map((path) => ({ path: relative(ui, path), text: readFileSync(path, 'utf8') }));
    const found = subscribers(files).sort();
    const listed = [...catalogue(readFileSync(join(ui, 'voice/voiceStore.ts'), 'utf8'))].sort();
    expect(found.length).toBeGreaterThan(5);
    expect(found).toEqual(listed);
  });

  it('reads the table and finds subscriptions as they are written', () => {
    const header = '// | voice/a.ts   | x | y |\n// | bridge/b.tsx | x | y |\n// |---|---|---|\nconst x = 1;';
    expect([...catalogue(header)]).toEqual(['voice/a.ts', 'bridge/b.tsx']);
    expect(subscribers([
      { path: 'voice/a.ts', text: 'const off = useVoiceStore.subscribe((s) => s);' },
      { path: 'voice/c.ts', text: 'const v = useVoiceStore((s) => s.currentRoomId);' },
    ])).toEqual(['voice/a.ts']);
  });
});
