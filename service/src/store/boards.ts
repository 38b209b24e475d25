import type { DB } from '../db.js';
import type { Segment } from '../domain/boards.js';

interface SegmentRow {
  from_x: number;
  from_y: number;
  to_x: number;
  to_y: number;
  color: string;
  line_width: number;
}

const segment = (r: SegmentRow): Segment => ({
  from: { x: r.from_x, y: r.from_y },
  to: { x: r.to_x, y: r.to_y },
  color: r.color,
  lineWidth: r.line_width,
});

interface Pending {
  channelId: string;
  segment: Segment;
}

/**
 * Each channel's whiteboard history and notes. Segments arrive at pointer speed, so they are
 * written in batches (one transaction every `flushMs`) rather than one commit each; every read
 * writes what is waiting first, and the service writes the rest when it closes.
 */
export class Boards {
  private pending: Pending[] = [];
  /** Per channel with waiting segments: how many segments it keeps. */
  private keep = new Map<string, number>();
  private timer: NodeJS.Timeout | undefined;
  /** Where a failed batch is reported; it is dropped, so a broken disk cannot fill the memory. */
  onFlushError: (err: unknown) => void = (err) => console.error('whiteboard history not saved', err);

  constructor(private db: DB, private flushMs = 100) {}

  /** Queues a segment; the channel keeps its newest `keep` segments. */
  appendSegment(channelId: string, s: Segment, keep: number): void {
    this.pending.push({ channelId, segment: s });
    this.keep.set(channelId, keep);
    if (!this.timer) {
      this.timer = setTimeout(() => {
        try {
          this.flush();
        } catch (err) {
          this.onFlushError(err);
        }
      }, this.flushMs);
      this.timer.unref();
    }
  }

  /** Writes the waiting segments in one transaction and drops each channel's oldest beyond its cap. */
  flush(): void {
    clearTimeout(this.timer);
    this.timer = undefined;
    if (this.pending.length === 0) return;
    const batch = this.pending;
    const keep = this.keep;
    this.pending = [];
    this.keep = new Map();
    // A channel deleted meanwhile takes its waiting segments with it.
    const insert = this.db.prepare(
      `INSERT INTO whiteboard_segments (channel_id, from_x, from_y, to_x, to_y, color, line_width)
       SELECT ?, ?, ?, ?, ?, ?, ? WHERE EXISTS (SELECT 1 FROM channels WHERE id = ?)`,
    );
    const trim = this.db.prepare(
      `DELETE FROM whiteboard_segments WHERE channel_id = ? AND id <= (
         SELECT id FROM whiteboard_segments WHERE channel_id = ? ORDER BY id DESC LIMIT 1 OFFSET ?)`,
    );
    this.db.transaction(() => {
      for (const { channelId, segment: s } of batch) {
        insert.run(channelId, s.from.x, s.from.y, s.to.x, s.to.y, s.color, s.lineWidth, channelId);
      }
      for (const [channelId, n] of keep) trim.run(channelId, channelId, n);
    })();
  }

  /** The channel's segments, oldest first. */
  history(channelId: string): Segment[] {
    this.flush();
    const rows = this.db.prepare(
      'SELECT from_x, from_y, to_x, to_y, color, line_width FROM whiteboard_segments WHERE channel_id = ? ORDER BY id',
    ).all(channelId) as SegmentRow[];
    return rows.map(segment);
  }

  clearHistory(channelId: string): void {
    this.pending = this.pending.filter((p) => p.channelId !== channelId);
    this.keep.delete(channelId);
    this.db.prepare('DELETE FROM whiteboard_segments WHERE channel_id = ?').run(channelId);
  }

  notes(channelId: string): string {
    const row = this.db.prepare('SELECT content FROM channel_notes WHERE channel_id = ?').get(channelId) as { content: string } | undefined;
    return row?.content ?? '';
  }

  setNotes(channelId: string, content: string, userId: string): void {
    this.db.prepare(
      `INSERT INTO channel_notes (channel_id, content, updated_by, updated_at) VALUES (?, ?, ?, ?)
       ON CONFLICT (channel_id) DO UPDATE SET content = excluded.content, updated_by = excluded.updated_by, updated_at = excluded.updated_at`,
    ).run(channelId, content, userId, Date.now());
  }
}
