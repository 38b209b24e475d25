// PDF.js itself is checked end to end in the browser and the host; here, what the engine asks of
// it: the options it opens with, the scale it draws at, and how cancelling and freeing go.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { RenderCancelled } from './pdf';

const lib = vi.hoisted(() => ({ getDocument: vi.fn(), GlobalWorkerOptions: { workerSrc: '' } }));
vi.mock('pdfjs-dist/legacy/build/pdf.mjs', () => lib);

const { pdfjsEngine } = await import('./pdfjs-engine');

function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

let loading: ReturnType<typeof deferred<unknown>>;
let task: { promise: Promise<unknown>; destroy: ReturnType<typeof vi.fn> };
let docDestroy: ReturnType<typeof vi.fn>;
let page: { getViewport: ReturnType<typeof vi.fn>; render: ReturnType<typeof vi.fn> };
let pageLoad: ReturnType<typeof deferred<typeof page>>;
let rendering: ReturnType<typeof deferred<void>> & { cancel: ReturnType<typeof vi.fn> };
let doc: { numPages: number; getPage: ReturnType<typeof vi.fn>; destroy: ReturnType<typeof vi.fn> };

const flush = () => new Promise((r) => setTimeout(r, 0));

beforeEach(() => {
  loading = deferred();
  task = { promise: loading.promise, destroy: vi.fn(async () => loading.reject(new Error('Worker was destroyed'))) };
  lib.getDocument.mockReset().mockReturnValue(task);
  docDestroy = vi.fn(async () => undefined);
  rendering = Object.assign(deferred<void>(), { cancel: vi.fn() });
  page = {
    getViewport: vi.fn(({ scale }: { scale: number }) => ({ width: 500 * scale, height: 700 * scale })),
    render: vi.fn(() => ({ promise: rendering.promise, cancel: rendering.cancel })),
  };
  pageLoad = deferred();
  doc = { numPages: 3, getPage: vi.fn(() => pageLoad.promise), destroy: docDestroy };
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue({} as never);
  vi.stubGlobal('devicePixelRatio', 2);
});
afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

describe('opening', () => {
  it('opens the URL with eval off, its worker being the packed ".mjs" asset; the page count comes from the document', async () => {
    const opening = pdfjsEngine.open('http://svc/api/documents/c1/x.pdf');
    await flush();
    expect(lib.getDocument).toHaveBeenCalledWith({ url: 'http://svc/api/documents/c1/x.pdf', isEvalSupported: false });
    expect(lib.GlobalWorkerOptions.workerSrc).toMatch(/pdf\.worker\.min\.mjs$/);
    loading.resolve(doc);
    expect((await opening.promise).pageCount).toBe(3);
  });

  it('given up while loading: the task is destroyed and the opening ends as cancelled', async () => {
    const opening = pdfjsEngine.open('u');
    await flush();
    opening.cancel();
    await expect(opening.promise).rejects.toBeInstanceOf(RenderCancelled);
    expect(task.destroy).toHaveBeenCalled();
  });

  it('given up just as the document arrived: the document is freed', async () => {
    task.destroy.mockResolvedValue(undefined);
    const opening = pdfjsEngine.open('u');
    await flush();
    opening.cancel();
    loading.resolve(doc);
    await expect(opening.promise).rejects.toBeInstanceOf(RenderCancelled);
    expect(docDestroy).toHaveBeenCalled();
  });

  it('a broken file fails with PDF.js\'s own message', async () => {
    const opening = pdfjsEngine.open('u');
    await flush();
    loading.reject(new Error('Invalid PDF structure.'));
    await expect(opening.promise).rejects.toThrow('Invalid PDF structure.');
  });
});

describe('drawing a page', () => {
  async function opened() {
    const opening = pdfjsEngine.open('u');
    await flush();
    loading.resolve(doc);
    return opening.promise;
  }

  it('fits the page to the width, at the screen\'s pixel density', async () => {
    const handle = await opened();
    const canvas = document.createElement('canvas');
    const r = handle.render(2, canvas, 250);
    pageLoad.resolve(page);
    await flush();
    rendering.resolve();
    await r.promise;
    expect(doc.getPage).toHaveBeenCalledWith(2);
    // 250 css px of a 500-wide page at density 2: scale 1.
    expect(page.render).toHaveBeenCalledWith({ canvasContext: {}, viewport: { width: 500, height: 700 } });
    expect([canvas.width, canvas.height, canvas.style.width, canvas.style.height]).toEqual([500, 700, '250px', '350px']);
  });

  it('cancelled before the page arrived: nothing is drawn', async () => {
    const handle = await opened();
    const r = handle.render(1, document.createElement('canvas'), 250);
    r.cancel();
    pageLoad.resolve(page);
    await expect(r.promise).rejects.toBeInstanceOf(RenderCancelled);
    expect(page.render).not.toHaveBeenCalled();
  });

  it('cancelled while drawing: PDF.js\'s render is cancelled and its cancellation reads as one', async () => {
    const handle = await opened();
    const r = handle.render(1, document.createElement('canvas'), 250);
    pageLoad.resolve(page);
    await flush();
    r.cancel();
    expect(rendering.cancel).toHaveBeenCalled();
    rendering.reject(Object.assign(new Error('Rendering cancelled, page 1'), { name: 'RenderingCancelledException' }));
    await expect(r.promise).rejects.toBeInstanceOf(RenderCancelled);
  });

  it('freeing the document destroys it', async () => {
    const handle = await opened();
    handle.destroy();
    expect(docDestroy).toHaveBeenCalled();
  });
});
