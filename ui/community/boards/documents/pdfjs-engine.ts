// PDF.js behind the viewer's `PdfEngine`. The legacy build, because the host's web view is
// Chromium 102 (the normal build needs newer JavaScript); its module worker ships as an ".mjs"
// asset. Eval stays off: the host's policy has no 'unsafe-eval'. Loaded on first use, so the
// library only costs anything once a PDF is opened.
import workerUrl from 'pdfjs-dist/legacy/build/pdf.worker.min.mjs?url';
import { RenderCancelled, isCancelled, type Cancellable, type PdfDocumentHandle, type PdfEngine } from './pdf';

type PdfJs = typeof import('pdfjs-dist/legacy/build/pdf.mjs');
type PdfDocumentProxy = Awaited<ReturnType<PdfJs['getDocument']>['promise']>;
type RenderTask = ReturnType<Awaited<ReturnType<PdfDocumentProxy['getPage']>>['render']>;

let library: Promise<PdfJs> | null = null;

function loadLibrary(): Promise<PdfJs> {
  library ??= import('pdfjs-dist/legacy/build/pdf.mjs').then(
    (lib) => {
      lib.GlobalWorkerOptions.workerSrc = workerUrl;
      return lib;
    },
    (e: unknown) => {
      // A failed chunk load may work next time.
      library = null;
      throw e;
    },
  );
  return library;
}

function handleOf(doc: PdfDocumentProxy): PdfDocumentHandle {
  return {
    pageCount: doc.numPages,
    render(pageNumber, canvas, cssWidth): Cancellable<void> {
      let cancelled = false;
      let task: RenderTask | null = null;
      const run = async () => {
        const page = await doc.getPage(pageNumber);
        if (cancelled) throw new RenderCancelled();
        const ratio = window.devicePixelRatio || 1;
        const natural = page.getViewport({ scale: 1 });
        const viewport = page.getViewport({ scale: (cssWidth / natural.width) * ratio });
        const w = Math.max(1, Math.floor(viewport.width));
        const h = Math.max(1, Math.floor(viewport.height));
        // Resizing clears the canvas; the same size keeps the last page up until the new one is drawn.
        if (canvas.width !== w) canvas.width = w;
        if (canvas.height !== h) canvas.height = h;
        canvas.style.width = `${Math.round(w / ratio)}px`;
        canvas.style.height = `${Math.round(h / ratio)}px`;
        const ctx = canvas.getContext('2d');
        if (!ctx) throw new Error('el lienzo no tiene contexto 2D');
        task = page.render({ canvasContext: ctx, viewport });
        await task.promise;
      };
      const promise = run().catch((e: unknown) => {
        throw cancelled || isCancelled(e) ? new RenderCancelled() : e;
      });
      return {
        promise,
        cancel() {
          cancelled = true;
          task?.cancel();
        },
      };
    },
    destroy() {
      doc.destroy().catch(() => {
        // Already gone with its worker: nothing left to free.
      });
    },
  };
}

export const pdfjsEngine: PdfEngine = {
  open(url) {
    let cancelled = false;
    let loading: ReturnType<PdfJs['getDocument']> | null = null;
    const run = async () => {
      const lib = await loadLibrary();
      if (cancelled) throw new RenderCancelled();
      loading = lib.getDocument({ url, isEvalSupported: false });
      const doc = await loading.promise;
      if (cancelled) {
        doc.destroy().catch(() => {
          // Given up already; nothing to report.
        });
        throw new RenderCancelled();
      }
      return handleOf(doc);
    };
    const promise = run().catch((e: unknown) => {
      throw cancelled || isCancelled(e) ? new RenderCancelled() : e;
    });
    return {
      promise,
      cancel() {
        cancelled = true;
        loading?.destroy().catch(() => {
          // The task ended on its own meanwhile.
        });
      },
    };
  },
};
