import { randomUUID } from 'node:crypto';
import type { DB } from '../db.js';
import type { DocumentType } from '../domain/documents.js';

export interface DocumentRow {
  id: string;
  channel_id: string;
  filename: string;
  original_name: string;
  mime_type: DocumentType;
  size: number;
  uploaded_by: string;
  created_at: number;
}

/** A document as clients see it; `filename` is the name its content is served under. */
export interface DocumentRecord {
  id: string;
  filename: string;
  original_name: string;
  mime_type: DocumentType;
  uploaded_by: string;
  size: number;
  created_at: string;
}

export function documentRecord(r: DocumentRow): DocumentRecord {
  return {
    id: r.id, filename: r.filename, original_name: r.original_name, mime_type: r.mime_type,
    uploaded_by: r.uploaded_by, size: r.size, created_at: new Date(r.created_at).toISOString(),
  };
}

const COLUMNS = 'id, channel_id, filename, original_name, mime_type, size, uploaded_by, created_at';

/** The records of each channel's documents, in upload order; the bytes are files (document-files.ts). */
export class Documents {
  constructor(private db: DB) {}

  inChannel(channelId: string): DocumentRow[] {
    return this.db.prepare(`SELECT ${COLUMNS} FROM documents WHERE channel_id = ? ORDER BY rowid`).all(channelId) as DocumentRow[];
  }

  byId(id: string): DocumentRow | undefined {
    return this.db.prepare(`SELECT ${COLUMNS} FROM documents WHERE id = ?`).get(id) as DocumentRow | undefined;
  }

  byFilename(channelId: string, filename: string): DocumentRow | undefined {
    return this.db.prepare(`SELECT ${COLUMNS} FROM documents WHERE filename = ? AND channel_id = ?`)
      .get(filename, channelId) as DocumentRow | undefined;
  }

  /** Bytes the channel's documents take. */
  totalSize(channelId: string): number {
    return (this.db.prepare('SELECT COALESCE(SUM(size), 0) AS n FROM documents WHERE channel_id = ?').get(channelId) as { n: number }).n;
  }

  /**
   * Adds the record unless the channel's documents would then take more than `maxTotal` bytes
   * (undefined then). Checked and written at once, so two uploads at the same time cannot both
   * squeeze in.
   */
  add(doc: Omit<DocumentRow, 'id' | 'created_at'>, maxTotal: number): DocumentRow | undefined {
    return this.db.transaction(() => {
      if (this.totalSize(doc.channel_id) + doc.size > maxTotal) return undefined;
      const id = randomUUID();
      this.db.prepare(`INSERT INTO documents (${COLUMNS}) VALUES (?, ?, ?, ?, ?, ?, ?, ?)`)
        .run(id, doc.channel_id, doc.filename, doc.original_name, doc.mime_type, doc.size, doc.uploaded_by, Date.now());
      return this.byId(id);
    })();
  }

  delete(id: string): boolean {
    return this.db.prepare('DELETE FROM documents WHERE id = ?').run(id).changes > 0;
  }

  /** Every stored name, by channel: what the files on disk may hold. */
  storedNames(): Map<string, Set<string>> {
    const out = new Map<string, Set<string>>();
    for (const r of this.db.prepare('SELECT channel_id, filename FROM documents').all() as { channel_id: string; filename: string }[]) {
      let names = out.get(r.channel_id);
      if (!names) out.set(r.channel_id, (names = new Set()));
      names.add(r.filename);
    }
    return out;
  }
}
