// The data folder holds password hashes and token hashes: only its owner may read it.

import { chmodSync, lstatSync, mkdirSync, readdirSync } from 'node:fs';
import { join } from 'node:path';

export interface Tightened {
  path: string;
  /** Permission bits before and after, as octal text ("644" → "600"). */
  from: string;
  to: string;
}

const octal = (mode: number) => (mode & 0o777).toString(8);

/** Takes group and other permissions away from one path; answers the change, if any. */
function ownerOnly(path: string, wanted: number): Tightened | undefined {
  const stat = lstatSync(path);
  if (stat.isSymbolicLink()) return undefined;
  const mode = stat.mode & 0o777;
  if ((mode & 0o077) === 0) return undefined;
  chmodSync(path, wanted);
  return { path, from: octal(mode), to: octal(wanted) };
}

/**
 * Makes the folder (created when missing) 0700 and every file in it 0600, sub-folders 0700, and
 * answers what was looser before. Symbolic links are left alone: their targets are not ours.
 */
export function secureDataDir(dir: string): Tightened[] {
  mkdirSync(dir, { recursive: true, mode: 0o700 });
  const changes: Tightened[] = [];
  const visit = (folder: string) => {
    const own = ownerOnly(folder, 0o700);
    if (own) changes.push(own);
    for (const entry of readdirSync(folder, { withFileTypes: true })) {
      const path = join(folder, entry.name);
      if (entry.isDirectory()) visit(path);
      else if (entry.isFile()) {
        const file = ownerOnly(path, 0o600);
        if (file) changes.push(file);
      }
    }
  };
  visit(dir);
  return changes;
}
