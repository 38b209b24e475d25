// Reads the plugin folder at start: every `<id>/<version>/` folder with its manifest.
import { existsSync, readdirSync, readFileSync, realpathSync, statSync } from 'node:fs';
import { basename, join, relative, sep } from 'node:path';
import { buildCatalogue, MANIFEST_FILE, type Catalogue, type VersionFolder } from './domain/plugins.js';

export class CatalogueError extends Error {
  constructor(readonly problems: string[], dir: string) {
    super(`plugin catalogue ${dir}: ${problems.length === 1 ? 'an invalid manifest' : `${problems.length} problems`}, nothing started:\n`
      + problems.map((p) => `  - ${p}`).join('\n'));
  }
}

/** Subfolders that are not hidden, by name. */
function folders(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true })
    .filter((e) => !e.name.startsWith('.') && (e.isDirectory() || (e.isSymbolicLink() && statSync(join(dir, e.name)).isDirectory())))
    .map((e) => e.name)
    .sort();
}

/** Whether `path` is a file inside `root`, links followed. */
export function fileInside(root: string, path: string): boolean {
  try {
    const real = realpathSync(path);
    const rel = relative(realpathSync(root), real);
    return rel !== '' && !rel.startsWith(`..${sep}`) && rel !== '..' && statSync(real).isFile();
  } catch {
    return false;
  }
}

function readFolder(dir: string, id: string, version: string): VersionFolder {
  const root = join(dir, id, version);
  const manifestPath = join(root, MANIFEST_FILE);
  return {
    id,
    version,
    label: `${basename(dir)}/${id}/${version}/${MANIFEST_FILE}`,
    manifestText: fileInside(root, manifestPath) ? readFileSync(manifestPath, 'utf8') : undefined,
    hasFile: (rel) => fileInside(root, join(root, ...rel.split('/'))),
  };
}

/**
 * The catalogue of the folder's plugins. A missing folder is an empty catalogue; any invalid
 * manifest throws `CatalogueError` with every problem, so a broken plugin is fixed before the
 * service runs rather than found by a user.
 */
export function loadCatalogue(dir: string): { catalogue: Catalogue; missing: boolean } {
  if (!existsSync(dir)) return { catalogue: new Map(), missing: true };
  const found: VersionFolder[] = [];
  for (const id of folders(dir)) {
    for (const version of folders(join(dir, id))) found.push(readFolder(dir, id, version));
  }
  const built = buildCatalogue(found);
  if (!built.ok) throw new CatalogueError(built.error, dir);
  return { catalogue: built.value, missing: false };
}
