// The one byte range a content request may ask for ("Range: bytes=…"). No I/O here.

export type RangeAnswer =
  /** No usable Range: the whole content (also for several ranges or a malformed header). */
  | { kind: 'whole' }
  | { kind: 'part'; start: number; end: number }
  /** A well-formed range that lies beyond the content: 416. */
  | { kind: 'unsatisfiable' };

const SPEC = /^bytes=\s*(\d*)\s*-\s*(\d*)\s*$/i;

/**
 * Reads a single range of `bytes=a-b`, `bytes=a-` or `bytes=-n` against a content of `size`
 * bytes; `end` is inclusive. A header this cannot read is ignored, as HTTP allows.
 */
export function parseRange(header: string | undefined, size: number): RangeAnswer {
  if (header === undefined) return { kind: 'whole' };
  const m = SPEC.exec(header);
  if (!m) return { kind: 'whole' };
  const [, first, last] = m as unknown as [string, string, string];
  if (first === '' && last === '') return { kind: 'whole' };
  if (first === '') {
    // The last n bytes.
    const n = Number(last);
    if (n === 0 || size === 0) return { kind: 'unsatisfiable' };
    return { kind: 'part', start: Math.max(0, size - n), end: size - 1 };
  }
  const start = Number(first);
  if (last !== '' && Number(last) < start) return { kind: 'whole' };
  if (start >= size) return { kind: 'unsatisfiable' };
  return { kind: 'part', start, end: last === '' ? size - 1 : Math.min(Number(last), size - 1) };
}
