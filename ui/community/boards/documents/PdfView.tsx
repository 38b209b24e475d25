// One page of a PDF, fitted to the window's width: opened from its content URL, drawn again when
// the page or the width changes (a render still running is cancelled first), and the old document
// freed when another one is shown.
import { useEffect, useRef, useState } from 'react';
import { errorMessage, isCancelled, type Cancellable, type PdfDocumentHandle, type PdfEngine } from './pdf';
import { useElementWidth } from './use-element-width';

export const PDF_LOADING_TEXT = 'Cargando PDF…';
export const pdfErrorText = (message: string) => `ERROR PDF: ${message}`;

export interface PdfViewProps {
  url: string;
  page: number;
  engine: PdfEngine;
  /** Called once the document is open; must keep its identity. */
  onPageCount(count: number): void;
}

export function PdfView({ url, page, engine, onPageCount }: PdfViewProps) {
  const wrap = useRef<HTMLDivElement>(null);
  const canvas = useRef<HTMLCanvasElement>(null);
  const width = useElementWidth(wrap);
  const [doc, setDoc] = useState<PdfDocumentHandle | null>(null);
  const [error, setError] = useState<string | null>(null);
  // A page that fails to draw does not stop the others: cleared at the next render.
  const [renderError, setRenderError] = useState<string | null>(null);
  const running = useRef<Cancellable<void> | null>(null);

  useEffect(() => {
    let live = true;
    let opened: PdfDocumentHandle | null = null;
    setDoc(null);
    setError(null);
    const opening = engine.open(url);
    opening.promise.then(
      (d) => {
        if (!live) return d.destroy();
        opened = d;
        setDoc(d);
        onPageCount(d.pageCount);
      },
      (e: unknown) => {
        if (live && !isCancelled(e)) setError(errorMessage(e));
      },
    );
    return () => {
      live = false;
      // Nothing may still draw from a document being freed.
      running.current?.cancel();
      running.current = null;
      opening.cancel();
      opened?.destroy();
    };
  }, [url, engine, onPageCount]);

  const shown = doc ? Math.min(Math.max(1, page), doc.pageCount) : page;
  useEffect(() => {
    const target = canvas.current;
    if (!doc || !target || width <= 0) return;
    setRenderError(null);
    const rendering = doc.render(shown, target, width);
    running.current = rendering;
    rendering.promise.then(
      () => {
        if (running.current === rendering) running.current = null;
      },
      (e: unknown) => {
        if (running.current === rendering) running.current = null;
        if (!isCancelled(e)) setRenderError(errorMessage(e));
      },
    );
    return () => {
      // Still drawing (not finished, not already given up with its document): stop it first.
      if (running.current !== rendering) return;
      running.current = null;
      rendering.cancel();
    };
  }, [doc, shown, width]);

  const failure = error ?? renderError;
  return (
    <div className="doc-pdf" ref={wrap}>
      {failure ? <div className="err doc-pad" role="alert">{pdfErrorText(failure)}</div> : !doc && <div className="muted doc-pad">{PDF_LOADING_TEXT}</div>}
      <canvas ref={canvas} className="doc-canvas" hidden={!doc || !!failure} />
    </div>
  );
}
