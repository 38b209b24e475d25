// The bytes of channel documents: one folder per channel under the data folder's "documents",
// uploads arriving in "documents/.incoming" until they are checked and renamed into place.

import { randomBytes } from 'node:crypto';
import { mkdtempSync } from 'node:fs';
import { mkdir, open, readdir, rename, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { STORED_NAME } from '../domain/documents.js';

const INCOMING = '.incoming';
// Channel ids are the service's own UUIDs; anything else never becomes a path.
const CHANNEL_FOLDER = /^[0-9A-Za-z-]{1,64}$/;

export class DocumentFiles {
  private folder: string | undefined;

  /** `dataDir` ":memory:" (tests, tools) keeps the files in a temporary folder made on first use. */
  constructor(private dataDir: string) {}

  private root(): string {
    this.folder ??= this.dataDir === ':memory:' ? mkdtempSync(join(tmpdir(), 'zefra-documents-')) : join(this.dataDir, 'documents');
    return this.folder;
  }

  /** The folder when it may already hold something (a temporary one is made only for an upload). */
  private existingRoot(): string | undefined {
    return this.dataDir === ':memory:' ? this.folder : this.root();
  }

  private channelFolder(channelId: string): string {
    if (!CHANNEL_FOLDER.test(channelId)) throw new Error(`not a channel id: ${JSON.stringify(channelId)}`);
    return join(this.root(), channelId);
  }

  /** Where the content of a stored document is. */
  pathOf(channelId: string, filename: string): string {
    if (!STORED_NAME.test(filename)) throw new Error(`not a stored name: ${JSON.stringify(filename)}`);
    return join(this.channelFolder(channelId), filename);
  }

  /** A new, unused path for an upload in progress (on the same disk as the documents, so it can be renamed). */
  async incomingPath(): Promise<string> {
    const folder = join(this.root(), INCOMING);
    await mkdir(folder, { recursive: true, mode: 0o700 });
    return join(folder, `${randomBytes(16).toString('hex')}.part`);
  }

  /** The first `n` bytes of a file (fewer when it is shorter). */
  async head(path: string, n: number): Promise<Buffer> {
    const file = await open(path, 'r');
    try {
      const buf = Buffer.alloc(n);
      const { bytesRead } = await file.read(buf, 0, n, 0);
      return buf.subarray(0, bytesRead);
    } finally {
      await file.close();
    }
  }

  /** Moves a checked upload to its stored name. */
  async commit(incoming: string, channelId: string, filename: string): Promise<void> {
    await mkdir(this.channelFolder(channelId), { recursive: true, mode: 0o700 });
    await rename(incoming, this.pathOf(channelId, filename));
  }

  async discard(path: string): Promise<void> {
    await rm(path, { force: true });
  }

  async remove(channelId: string, filename: string): Promise<void> {
    await rm(this.pathOf(channelId, filename), { force: true });
  }

  async removeChannel(channelId: string): Promise<void> {
    await rm(this.channelFolder(channelId), { recursive: true, force: true });
  }

  /**
   * Removes what no record names: uploads cut off by a stop, files of deleted documents or
   * channels whose removal did not finish. `known` is every stored name by channel; `channelExists`
   * tells a channel without documents from a deleted one. Answers how many entries went.
   */
  async sweep(known: Map<string, Set<string>>, channelExists: (id: string) => boolean): Promise<number> {
    let removed = 0;
    const root = this.existingRoot();
    if (root === undefined) return 0;
    let entries;
    try {
      entries = await readdir(root, { withFileTypes: true });
    } catch (err) {
      if ((err as NodeJS.ErrnoException).code === 'ENOENT') return 0;
      throw err;
    }
    for (const entry of entries) {
      const path = join(root, entry.name);
      if (entry.name === INCOMING) {
        for (const part of await readdir(path)) {
          await rm(join(path, part), { recursive: true, force: true });
          removed += 1;
        }
        continue;
      }
      if (!entry.isDirectory() || !CHANNEL_FOLDER.test(entry.name) || !channelExists(entry.name)) {
        await rm(path, { recursive: true, force: true });
        removed += 1;
        continue;
      }
      const names = known.get(entry.name) ?? new Set<string>();
      for (const file of await readdir(path)) {
        if (!names.has(file)) {
          await rm(join(path, file), { recursive: true, force: true });
          removed += 1;
        }
      }
    }
    return removed;
  }
}
