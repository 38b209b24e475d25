// Test helper: a PDF engine that writes down what the viewer asks of it and lets the test decide
// when (and how) each opening and render ends.
import type { Cancellable, PdfDocumentHandle, PdfEngine } from './pdf';
import { RenderCancelled } from './pdf';

interface Deferred<T> {
  promise: Promise<T>;
  resolve(v: T): void;
  reject(e: unknown): void;
}

function deferred<T>(): Deferred<T> {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  // Tests that never settle a render must not see an unhandled rejection later.
  promise.catch(() => undefined);
  return { promise, resolve, reject };
}

export interface FakeOpening {
  url: string;
  /** Opens the document with this many pages. */
  open(pageCount: number): Promise<void>;
  fail(message: string): Promise<void>;
}

export interface FakeRender {
  page: number;
  width: number;
  done(): Promise<void>;
  fail(message: string): Promise<void>;
}

export function fakePdfEngine() {
  const log: string[] = [];
  const openings: FakeOpening[] = [];
  const renders: FakeRender[] = [];
  const tick = () => new Promise<void>((r) => setTimeout(r, 0));

  const engine: PdfEngine = {
    open(url): Cancellable<PdfDocumentHandle> {
      log.push(`open ${url}`);
      const d = deferred<PdfDocumentHandle>();
      const name = url.slice(url.lastIndexOf('/') + 1);
      const handle = (pageCount: number): PdfDocumentHandle => ({
        pageCount,
        render(page, _canvas, width) {
          log.push(`render ${name} p${page} w${width}`);
          const r = deferred<void>();
          renders.push({ page, width, done: async () => (r.resolve(), tick()), fail: async (m) => (r.reject(new Error(m)), tick()) });
          return {
            promise: r.promise,
            cancel() {
              log.push(`cancel render ${name} p${page}`);
              r.reject(new RenderCancelled());
            },
          };
        },
        destroy: () => void log.push(`destroy ${name}`),
      });
      openings.push({ url, open: async (n) => (d.resolve(handle(n)), tick()), fail: async (m) => (d.reject(new Error(m)), tick()) });
      return {
        promise: d.promise,
        cancel() {
          log.push(`cancel open ${name}`);
          d.reject(new RenderCancelled());
        },
      };
    },
  };
  return { engine, log, openings, renders };
}
