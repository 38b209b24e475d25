// What the viewer needs of a PDF renderer: open a document from a URL, draw one page into a canvas
// at a width, cancel either, let the document go. PDF.js stands behind it (pdfjs-engine.ts).

export interface Cancellable<T> {
  promise: Promise<T>;
  cancel(): void;
}

export interface PdfDocumentHandle {
  pageCount: number;
  /** Draws `page` (from 1) to fill `cssWidth` screen pixels; a cancelled render rejects with `RenderCancelled`. */
  render(page: number, canvas: HTMLCanvasElement, cssWidth: number): Cancellable<void>;
  /** Frees the document and its worker-side state; later renders fail. */
  destroy(): void;
}

export interface PdfEngine {
  open(url: string): Cancellable<PdfDocumentHandle>;
}

/** A render or an opening given up on purpose: nothing to show the user. */
export class RenderCancelled extends Error {
  constructor() {
    super('render cancelled');
    this.name = 'RenderCancelled';
  }
}

export const isCancelled = (e: unknown) =>
  e instanceof RenderCancelled || (!!e && typeof e === 'object' && (e as { name?: unknown }).name === 'RenderingCancelledException');

export const errorMessage = (e: unknown) => (e instanceof Error ? e.message : String(e));
