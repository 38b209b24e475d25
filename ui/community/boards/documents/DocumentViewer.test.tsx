import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Channel } from '../../../core/api/types';
import { apiBaseUrl } from '../../../core/config';
import { fakeSocket } from '../../../core/realtime/fakeSocket';
import { attachRealtimeListeners } from '../../../core/realtime/listeners';
import { setSocket } from '../../../core/realtime/socket';
import { useAuthStore } from '../../../core/stores/authStore';
import { mount, type Mounted } from '../../../core/testing/mount';
import { ConfirmDialog } from '../../../core/ui/confirm';
import { useChannelStore } from '../../channels/channelStore';
import { doc } from '../testing';
import { DocumentViewer, FOLLOWING_TITLE, FREE_TITLE } from './DocumentViewer';
import { useDocumentStore } from './documentStore';
import { registerDocumentListeners } from './realtime';
import { fakePdfEngine } from './testing';

const channel = (over: Partial<Channel> = {}): Channel => ({
  id: 'c1', name: 'Escuadra', image_url: null, invite_code: 'x', owner_id: 'boss', my_role: 'member', is_owner: false, ...over,
});
const A = doc('a', { uploaded_by: 'ana', original_name: 'plan "final".pdf' });
const B = doc('b', { uploaded_by: 'me', original_name: 'mapa.pdf' });
const PIC = doc('p', { uploaded_by: 'ana', original_name: 'foto.png', filename: 'p'.padEnd(32, '0') + '.png', mime_type: 'image/png' });
const url = (d: { filename: string }) => `${apiBaseUrl}/api/documents/c1/${d.filename}`;

let sock: ReturnType<typeof fakeSocket<Record<string, unknown>>>;
let off: () => void;
let view: Mounted;
let pdf: ReturnType<typeof fakePdfEngine>;
let width: number;
let resize: (() => void)[];
let loadPicture: ReturnType<typeof vi.fn<(url: string) => Promise<ArrayBuffer>>>;

const s = () => useDocumentStore.getState();
const sent = (event?: string) => sock.emitted.filter((e) => !event || e.event === event).map((e) => [e.event, e.payload]);
const button = (label: string) => view.qa('button').find((b) => b.textContent === label || b.getAttribute('aria-label') === label);
const click = (label: string) => act(async () => void button(label)!.click());
const fire = (event: string, payload?: unknown) => act(async () => sock.fire(event, payload));
const pageText = () => view.q('.doc-page')!.textContent;
const errors = () => view.qa('.doc-error').map((e) => e.textContent);
const key = (k: string, target: Element = view.q('.doc')!) =>
  act(() => void target.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true })));

function open() {
  view = mount(
    <>
      <DocumentViewer channelId="c1" engine={pdf.engine} loadPicture={loadPicture} />
      <ConfirmDialog />
    </>,
  );
}
const state = (documents: unknown[], documentId: string | null = null, page = 1) => fire('document:state', { documents, documentId, page });

beforeEach(() => {
  sock = fakeSocket<Record<string, unknown>>();
  setSocket(sock.socket);
  off = registerDocumentListeners();
  s().reset();
  s().setFollowing(true);
  useAuthStore.setState({ token: 'tok', user: { id: 'me', username: 'Yo', avatarUrl: null } });
  useChannelStore.setState({ channels: [channel()] });
  pdf = fakePdfEngine();
  width = 600;
  resize = [];
  vi.spyOn(Element.prototype, 'clientWidth', 'get').mockImplementation(() => width);
  vi.stubGlobal(
    'ResizeObserver',
    class {
      constructor(cb: () => void) {
        resize.push(cb);
      }
      observe() {}
      disconnect() {}
    },
  );
  loadPicture = vi.fn(async () => new Uint8Array([137, 80, 78, 71]).buffer);
});
afterEach(() => {
  off();
  setSocket(null);
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('joining the channel\'s documents', () => {
  it('opening joins; without documents: "Sin documento activo" and "Subir documento"', () => {
    open();
    expect(sent()).toEqual([['document:join', { channelId: 'c1' }]]);
    expect(view.q('.doc-empty')!.textContent).toBe('Sin documento activoSubir documento');
    expect(view.q('select')!.options[0].textContent).toBe('— Sin documento —');
    expect(pageText()).toBe('1 / —');
    expect(errors()).toEqual([]);
  });

  it('without a connection the error line says so; the connection\'s "connect" joins and clears it', async () => {
    setSocket(null);
    open();
    expect(errors()).toEqual(['ERROR: socket no disponible al montar']);
    setSocket(sock.socket);
    attachRealtimeListeners(sock.socket);
    await fire('connect');
    expect([sent(), errors()]).toEqual([[['document:join', { channelId: 'c1' }]], []]);
  });

  it('after a reconnection joins again and the state that comes back is shown', async () => {
    open();
    await state([A]);
    await fire('connect');
    expect(sent()).toEqual([['document:join', { channelId: 'c1' }], ['document:join', { channelId: 'c1' }]]);
    await state([A, B], 'b', 1);
    expect(view.q('select')!.value).toBe('b');
  });

  it('closing leaves and empties the store', async () => {
    open();
    await state([A, B], 'a', 2);
    view.unmount();
    expect(sent()).toEqual([['document:join', { channelId: 'c1' }], ['document:leave', { channelId: 'c1' }]]);
    expect([s().documents, s().currentDocumentId, s().currentPage]).toEqual([[], null, 1]);
    await fire('connect');
    expect(sent()).toHaveLength(2);
  });
});

describe('choosing and turning pages', () => {
  it('the selector lists the documents by name; choosing one shows it at page 1 and tells the others', async () => {
    open();
    await state([A, B]);
    expect(view.qa('option').map((o) => o.textContent)).toEqual(['— Sin documento —', 'plan "final".pdf', 'mapa.pdf']);
    const select = view.q('select')!;
    await act(async () => {
      select.value = 'b';
      select.dispatchEvent(new Event('change', { bubbles: true }));
    });
    expect([s().currentDocumentId, s().currentPage]).toEqual(['b', 1]);
    expect(sent('document:sync')).toEqual([['document:sync', { channelId: 'c1', documentId: 'b', page: 1 }]]);
  });

  it('"‹" and "›" and the arrow keys turn pages, each change told to the others; the ends stop them', async () => {
    open();
    await state([B], 'b', 1);
    expect(pageText()).toBe('1 / —');
    await act(() => pdf.openings[0].open(3));
    expect(pageText()).toBe('1 / 3');
    expect(button('Página anterior')!.disabled).toBe(true);
    await click('Página siguiente');
    key('ArrowDown');
    expect([pageText(), button('Página siguiente')!.disabled]).toEqual(['3 / 3', true]);
    key('ArrowRight');
    key('ArrowUp');
    key('ArrowLeft');
    key('ArrowLeft');
    // Keys typed into the selector are the selector's.
    key('ArrowRight', view.q('select')!);
    key('Enter');
    expect(sent('document:sync').map(([, p]) => (p as { page: number }).page)).toEqual([2, 3, 2, 1]);
    expect(pageText()).toBe('1 / 3');
  });
});

describe('following the presenter', () => {
  it('another user\'s document has the toggle with its two texts and titles', async () => {
    open();
    await state([A], 'a', 1);
    const toggle = () => view.q<HTMLButtonElement>('.doc-follow')!;
    expect([toggle().textContent, toggle().title]).toEqual(['⚓ Siguiendo', FOLLOWING_TITLE]);
    await act(async () => toggle().click());
    expect([toggle().textContent, toggle().title, s().following]).toEqual(['⚓ Libre', FREE_TITLE, false]);
    expect(FOLLOWING_TITLE).toBe('Vista libre — dejar de seguir al presentador');
    expect(FREE_TITLE).toBe('Seguir la vista del presentador (dueño del archivo)');
    // Free: the presenter's page turns do not move this view.
    await fire('document:sync', { documentId: 'a', page: 2, userId: 'ana' });
    expect(s().currentPage).toBe(1);
  });

  it('the presenter\'s own viewer never shows the toggle for their documents', async () => {
    open();
    await state([B], 'b', 1);
    expect(view.q('.doc-follow')).toBeNull();
  });
});

describe('showing a PDF', () => {
  it('"Cargando PDF…" until it opens; its page is drawn at the window\'s width, again after a resize or a page turn, a running render cancelled first', async () => {
    open();
    await state([A], 'a', 2);
    expect(view.q('.doc-body')!.textContent).toBe('Cargando PDF…');
    expect(pdf.log).toEqual([`open ${url(A)}`]);
    await act(() => pdf.openings[0].open(4));
    expect(view.q('.doc-body')!.textContent).toBe('');
    width = 420;
    act(() => resize.forEach((cb) => cb()));
    await click('Página siguiente');
    await act(() => pdf.renders[2].done());
    await fire('document:sync', { documentId: 'a', page: 1, userId: 'ana' });
    expect(pdf.log.slice(1)).toEqual([
      `render ${A.filename} p2 w600`,
      `cancel render ${A.filename} p2`,
      `render ${A.filename} p2 w420`,
      `cancel render ${A.filename} p2`,
      `render ${A.filename} p3 w420`,
      // Finished: nothing to cancel.
      `render ${A.filename} p1 w420`,
    ]);
  });

  it('another document: the old one is given up and freed before the new one opens', async () => {
    open();
    await state([A, B], 'a', 1);
    await act(() => pdf.openings[0].open(2));
    await fire('document:shared', { document: doc('c', { uploaded_by: 'ana' }), documentId: 'c', page: 1 });
    expect(pdf.log).toEqual([
      `open ${url(A)}`,
      `render ${A.filename} p1 w600`,
      `cancel render ${A.filename} p1`,
      `cancel open ${A.filename}`,
      `destroy ${A.filename}`,
      `open ${url(doc('c'))}`,
    ]);
  });

  it.each([
    ['the document cannot open', [() => pdf.openings[0].fail('Invalid PDF structure.')]],
    ['a page cannot be drawn', [() => pdf.openings[0].open(2), () => pdf.renders[0].fail('Invalid PDF structure.')]],
  ])('%s: "ERROR PDF: " and the message', async (_l, steps) => {
    open();
    await state([A], 'a', 1);
    for (const step of steps) await act(step);
    expect(view.q('.doc-body [role="alert"]')!.textContent).toBe('ERROR PDF: Invalid PDF structure.');
  });

  it('a page that failed to draw does not stop the next one', async () => {
    open();
    await state([A], 'a', 1);
    await act(() => pdf.openings[0].open(2));
    await act(() => pdf.renders[0].fail('bad page'));
    await click('Página siguiente');
    expect(view.q('.doc-body [role="alert"]')).toBeNull();
    expect(pdf.log[pdf.log.length - 1]).toBe(`render ${A.filename} p2 w600`);
  });

  it('a presenter\'s page beyond the end shows the last page', async () => {
    open();
    await state([A], 'a', 9);
    await act(() => pdf.openings[0].open(3));
    expect(pageText()).toBe('3 / 3');
    expect(pdf.log[1]).toBe(`render ${A.filename} p3 w600`);
  });
});

describe('showing a picture', () => {
  it('loads its bytes into a blob URL, one page, and revokes the URL when something else is shown', async () => {
    const made: string[] = [];
    const revoked: string[] = [];
    vi.stubGlobal('URL', Object.assign(URL, {
      createObjectURL: (b: Blob) => (made.push(b.type), `blob:${made.length}`),
      revokeObjectURL: (u: string) => void revoked.push(u),
    }));
    open();
    await state([PIC, A], 'p', 1);
    expect(loadPicture).toHaveBeenCalledWith(url(PIC));
    const img = view.q('img')!;
    expect([img.getAttribute('src'), img.alt, img.className, made, pageText()]).toEqual(['blob:1', 'foto.png', 'doc-image', ['image/png'], '1 / 1']);
    expect(pdf.log).toEqual([]);
    await fire('document:sync', { documentId: 'a', page: 1, userId: 'ana' });
    expect(revoked).toEqual(['blob:1']);
  });

  it('a picture that cannot load says why', async () => {
    loadPicture.mockRejectedValue(new Error('load x: 404'));
    open();
    await state([PIC], 'p', 1);
    expect(view.q('.doc-body [role="alert"]')!.textContent).toBe('ERROR imagen: load x: 404');
  });
});

describe('deleting', () => {
  const fetchMock = () => vi.fn<typeof fetch>();

  it.each([
    ['the uploader', B, channel(), true],
    ['a member, another\'s document', A, channel(), false],
    ['an admin', A, channel({ my_role: 'admin' }), true],
    ['the owner', A, channel({ owner_id: 'me' }), true],
    ['a role with manage_documents', A, channel({ my_permissions: ['manage_documents'] }), true],
  ])('the delete button for %s: %s', async (_l, d, ch, shown) => {
    useChannelStore.setState({ channels: [ch] });
    open();
    await state([d], d.id, 1);
    expect(!!button('Eliminar documento')).toBe(shown);
  });

  it('asks first with the name in quotes; "Cancelar" sends nothing; confirming deletes with the token and the list changes on "document:deleted"', async () => {
    const f = fetchMock().mockResolvedValue(new Response(null, { status: 204 }));
    vi.stubGlobal('fetch', f);
    open();
    await state([B], 'b', 1);
    await click('Eliminar documento');
    expect(view.q('.confirm p')!.textContent).toBe('¿Eliminar "mapa.pdf"? Esta acción no se puede deshacer.');
    await click('Cancelar');
    expect(f).not.toHaveBeenCalled();
    await click('Eliminar documento');
    await click('Eliminar');
    expect(f.mock.calls.map(([u, init]) => [u, init?.method, (init?.headers as Record<string, string>).Authorization])).toEqual([
      [`${apiBaseUrl}/api/documents/c1/b`, 'DELETE', 'Bearer tok'],
    ]);
    expect(s().documents.map((d) => d.id)).toEqual(['b']);
    await fire('document:deleted', { documentId: 'b' });
    expect(view.q('.doc-empty')).not.toBeNull();
  });

  it('a refusal shows "ERROR", the status and the service\'s text in the error line', async () => {
    vi.stubGlobal('fetch', fetchMock().mockResolvedValue(new Response(JSON.stringify({ error: 'Documento no encontrado' }), { status: 404 })));
    open();
    await state([B], 'b', 1);
    await click('Eliminar documento');
    await click('Eliminar');
    expect(errors()).toEqual(['ERROR 404: Documento no encontrado']);
    expect(s().documents).toHaveLength(1);
  });
});

describe('uploading', () => {
  async function pick(name: string) {
    const input = view.q<HTMLInputElement>('input[type="file"]')!;
    const file = new File(['%PDF-1.4'], name, { type: 'application/pdf' });
    Object.defineProperty(input, 'files', { value: [file], configurable: true });
    await act(async () => void input.dispatchEvent(new Event('change', { bubbles: true })));
  }

  it('picks only PDFs and pictures; "Subiendo "name"…" while it goes, cleared when done; the document comes as "document:shared"', async () => {
    let answer!: (r: Response) => void;
    const f = vi.fn<typeof fetch>(() => new Promise<Response>((r) => (answer = r)));
    vi.stubGlobal('fetch', f);
    open();
    expect(view.q<HTMLInputElement>('input[type="file"]')!.accept).toBe('.pdf,.png,.jpg,.jpeg,.gif,.webp');
    expect(view.qa('button').filter((b) => b.title === 'Subir documento')).toHaveLength(1);
    await pick('informe.pdf');
    expect(view.q('.doc-status')!.textContent).toBe('Subiendo "informe.pdf"…');
    const [u, init] = f.mock.calls[0];
    expect([u, init?.method, (init?.headers as Record<string, string>).Authorization, (init?.body as FormData).get('file')]).toEqual([
      `${apiBaseUrl}/api/documents/upload?channelId=c1`, 'POST', 'Bearer tok', expect.objectContaining({ name: 'informe.pdf' }),
    ]);
    await act(async () => answer(new Response(JSON.stringify(doc('n')), { status: 201 })));
    expect([view.q('.doc-status'), errors()]).toEqual([null, []]);
    await fire('document:shared', { document: doc('n', { original_name: 'informe.pdf' }), documentId: 'n', page: 1 });
    expect(view.q('select')!.value).toBe('n');
  });

  it.each([
    ['too large', () => Promise.resolve(new Response(JSON.stringify({ error: 'El archivo supera el máximo de 25 MB' }), { status: 413 })), 'ERROR 413: El archivo supera el máximo de 25 MB'],
    ['refused with a plain text', () => Promise.resolve(new Response('Solo PDF', { status: 415 })), 'ERROR 415: Solo PDF'],
    ['refused with no body: the status text', () => Promise.resolve(new Response('', { status: 500, statusText: 'Internal Server Error' })), 'ERROR 500: Internal Server Error'],
    ['no network', () => Promise.reject(new TypeError('Failed to fetch')), 'ERROR red: Failed to fetch'],
  ])('a failure (%s) clears the status and shows the error line', async (_l, answer, text) => {
    vi.stubGlobal('fetch', vi.fn(answer));
    open();
    await pick('x.pdf');
    expect([view.q('.doc-status'), errors()]).toEqual([null, [text]]);
  });
});
