import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '../../core/api/client';
import { call, fakeDeps, fakeFrameWindow, flush, testManifest } from '../testing/fakeBridge';
import { devStorageKey } from './devStorage';
import type { BridgeDeps } from './methods';
import { PluginBridge } from './PluginBridge';

function setup(manifestPatch: Record<string, unknown> = {}, depsOver: Partial<BridgeDeps> = {}) {
  const frame = fakeFrameWindow();
  const { deps, clock, toasts } = fakeDeps(depsOver);
  const onReady = vi.fn();
  const onCrash = vi.fn();
  const manifest = testManifest(manifestPatch);
  const bridge = new PluginBridge({ manifest, channelId: 'c1', getWindow: () => frame.win, onReady, onCrash, deps });
  const rpc = (method: unknown, params?: unknown) => call(bridge, frame.win, frame.posted, method, params);
  const send = (data: unknown, source: unknown = frame.win) => bridge.receive({ source, data } as MessageEvent);
  return { bridge, frame, deps, clock, toasts, onReady, onCrash, rpc, send, manifest };
}

beforeEach(() => localStorage.clear());
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('messages', () => {
  it('answers "ready" with "init" carrying the context and the declared permissions, at every ready', () => {
    const t = setup({ permissions: ['storage', 'members:read'] });
    t.send({ zefra: 'ready' });
    t.send({ zefra: 'ready' });
    expect(t.frame.posted).toEqual([
      { zefra: 'init', apiVersion: 1, context: expect.objectContaining({ serverId: 'c1', locale: 'es' }), grantedPermissions: ['storage', 'members:read'] },
      expect.objectContaining({ zefra: 'init' }),
    ]);
    expect(t.onReady).toHaveBeenCalledTimes(2);
  });

  it.each([
    [{ zefra: 'crash', message: 'boom' }, 'boom'],
    [{ zefra: 'crash' }, 'Error desconocido'],
    [{ zefra: 'crash', message: 42 }, 'Error desconocido'],
  ])('reports %j as a crash with %j', (data, shown) => {
    const t = setup();
    t.send(data);
    expect(t.onCrash).toHaveBeenCalledWith(shown);
    expect(t.frame.posted).toEqual([]);
  });

  it('ignores messages from any other window, and data that is not an object', async () => {
    const t = setup();
    const other = fakeFrameWindow();
    t.send({ zefra: 'ready' }, other.win);
    t.send({ zefra: 'rpc', requestId: 'x', method: 'app.getContext' }, other.win);
    t.send({ zefra: 'ready' }, null);
    for (const data of [null, 'ready', 7, ['ready'], { zefra: 'hello' }]) t.send(data);
    await flush();
    expect(t.frame.posted).toEqual([]);
    expect(other.posted).toEqual([]);
    expect(t.onReady).not.toHaveBeenCalled();
  });

  it('ignores everything once the frame has no window', () => {
    const frame = fakeFrameWindow();
    const { deps } = fakeDeps();
    const onReady = vi.fn();
    const bridge = new PluginBridge({ manifest: testManifest(), channelId: 'c1', getWindow: () => null, onReady, deps });
    bridge.receive({ source: null, data: { zefra: 'ready' } } as MessageEvent);
    expect(onReady).not.toHaveBeenCalled();
    expect(frame.posted).toEqual([]);
  });

  it('listens to the page only between attach and detach', () => {
    const iframe = document.createElement('iframe');
    document.body.appendChild(iframe);
    const win = iframe.contentWindow!;
    const post = vi.spyOn(win, 'postMessage').mockImplementation(() => {});
    const { deps } = fakeDeps();
    const bridge = new PluginBridge({ manifest: testManifest(), channelId: 'c1', getWindow: () => win, deps });
    const ready = () => window.dispatchEvent(new MessageEvent('message', { data: { zefra: 'ready' }, source: win }));
    ready();
    expect(post).not.toHaveBeenCalled();
    bridge.attach();
    ready();
    expect(post).toHaveBeenCalledTimes(1);
    expect(post.mock.calls[0][1]).toBe('*');
    bridge.detach();
    ready();
    expect(post).toHaveBeenCalledTimes(1);
    iframe.remove();
  });

  it('survives messages of any shape without throwing, and a frame that cannot be posted to', async () => {
    const t = setup();
    const hostile = [
      { zefra: 'rpc', requestId: 'a', method: 'storage.get', params: Object.create(null) },
      { zefra: 'rpc', requestId: 'b', method: 'ui.toast', params: [1, 2] },
      { zefra: 'rpc', requestId: 'c', method: 'net.fetch', params: 'x' },
      { zefra: 'rpc', requestId: 'd', method: '__proto__' },
      { zefra: 'rpc', requestId: 'e', method: 'constructor' },
      { zefra: 'rpc', requestId: 'f', method: 'toString', params: { key: {} } },
    ];
    for (const data of hostile) expect(() => t.send(data)).not.toThrow();
    await flush();
    expect(t.frame.posted.map((m) => m.zefra)).toEqual(['rpc-error', 'rpc-error', 'rpc-error', 'rpc-error', 'rpc-error', 'rpc-error']);
    t.frame.raw.postMessage.mockImplementation(() => {
      throw new Error('DataCloneError');
    });
    expect(() => t.send({ zefra: 'ready' })).not.toThrow();
    expect(t.deps.error).toHaveBeenCalled();
  });
});

describe('requests', () => {
  it('gives no answer at all to a request without a string requestId', async () => {
    const t = setup();
    for (const requestId of [undefined, 7, null, {}]) t.send({ zefra: 'rpc', requestId, method: 'app.getContext' });
    await flush();
    expect(t.frame.posted).toEqual([]);
  });

  it('refuses a method that is not a string', async () => {
    const t = setup();
    expect(await t.rpc(5)).toMatchObject({ zefra: 'rpc-error', error: { code: 'invalid-request', message: 'method debe ser un string' } });
  });

  it('answers an unknown method, prototype names included, with method-not-found', async () => {
    const t = setup();
    for (const m of ['voice.join', 'toString', '__proto__']) {
      expect(await t.rpc(m)).toMatchObject({ error: { code: 'method-not-found', message: `El método "${m}" no existe en el Bridge v1` } });
    }
  });

  it('limits a frame to 60 calls in 10 s, failed calls included, and lets calls through once the oldest is 10 s old', async () => {
    const t = setup();
    expect(await t.rpc('no.such')).toMatchObject({ error: { code: 'method-not-found' } });
    for (let i = 1; i < 60; i++) {
      t.clock.now += 100;
      expect((await t.rpc('app.getContext'))?.zefra).toBe('rpc-result');
    }
    const refused = await t.rpc('app.getContext');
    expect(refused).toMatchObject({ zefra: 'rpc-error', error: { code: 'rate-limited', message: 'Límite de 60 llamadas cada 10s excedido' } });
    // The refusal is not remembered: the first call's time leaving the window frees exactly one place.
    t.clock.now = 1_000_000 + 10_000;
    expect((await t.rpc('app.getContext'))?.zefra).toBe('rpc-result');
    expect((await t.rpc('app.getContext'))?.error?.code).toBe('rate-limited');
    t.clock.now += 100;
    expect((await t.rpc('app.getContext'))?.zefra).toBe('rpc-result');
  });

  it('does not count a request refused for its shape', async () => {
    const t = setup();
    for (let i = 0; i < 70; i++) await t.rpc(1);
    expect((await t.rpc('app.getContext'))?.zefra).toBe('rpc-result');
  });

  it('answers app.getContext with the context, computed anew', async () => {
    let role = 'member';
    const t = setup({}, { context: (c) => ({ serverId: c, member: { id: '', username: '', role }, theme: {}, locale: 'es' }) });
    expect(await t.rpc('app.getContext')).toMatchObject({ zefra: 'rpc-result', result: { serverId: 'c1', member: { role: 'member' } } });
    role = 'admin';
    expect(await t.rpc('app.getContext')).toMatchObject({ result: { member: { role: 'admin' } } });
  });

  it.each([[undefined], [{}], [{ message: '' }], [{ message: 5 }]])('refuses ui.toast with params %j', async (params) => {
    const t = setup();
    expect(await t.rpc('ui.toast', params)).toMatchObject({ error: { code: 'invalid-request', message: 'ui.toast requiere { message: string }' } });
    expect(t.toasts).toEqual([]);
  });

  it('shows a toast with the plugin name as its source', async () => {
    const t = setup();
    expect(await t.rpc('ui.toast', { message: 'Guardado' })).toMatchObject({ result: true });
    expect(t.toasts).toEqual([{ message: 'Guardado', source: 'Sonda' }]);
  });

  it.each(['storage.get', 'storage.set', 'storage.delete', 'members.list', 'net.fetch'])(
    'refuses %s to a plugin that does not declare its permission, warning and writing nothing',
    async (method) => {
      const t = setup({ permissions: [] });
      const permission = { 'members.list': 'members:read', 'net.fetch': 'net:fetch' }[method] ?? 'storage';
      expect(await t.rpc(method, { key: 'k', value: 1, url: 'https://a.example/' })).toMatchObject({
        error: { code: 'permission-denied', message: `"${method}" requiere el permiso "${permission}" y el manifest de tech.zefra.probe no lo declara` },
      });
      expect(t.deps.warn).toHaveBeenCalledWith(`[plugin-bridge] tech.zefra.probe: "${method}" rechazado — permiso "${permission}" no declarado en el manifest`);
      expect(t.deps.service.dataPut).not.toHaveBeenCalled();
      expect(t.deps.service.members).not.toHaveBeenCalled();
      expect(t.deps.fetch).not.toHaveBeenCalled();
    },
  );
});

describe('storage', () => {
  it.each<[unknown, string]>([
    [undefined, 'se requiere { key: string } no vacío'],
    [{ key: '' }, 'se requiere { key: string } no vacío'],
    [{ key: 3 }, 'se requiere { key: string } no vacío'],
    [{ key: 'k'.repeat(257) }, 'key supera 256 caracteres'],
  ])('refuses the key of %j', async (params, message) => {
    const t = setup({ permissions: ['storage'] });
    for (const method of ['storage.get', 'storage.set', 'storage.delete']) {
      expect(await t.rpc(method, params)).toMatchObject({ error: { code: 'invalid-request', message } });
    }
    expect(t.deps.service.dataGet).not.toHaveBeenCalled();
  });

  it('keeps an installed plugin\'s data on the service, keys of 256 characters and with slashes included', async () => {
    const t = setup({ permissions: ['storage'] });
    vi.mocked(t.deps.service.dataGet).mockResolvedValue({ value: { n: 1 } });
    const key = `a/b c${'k'.repeat(251)}`;
    expect(key).toHaveLength(256);
    expect(await t.rpc('storage.get', { key })).toMatchObject({ result: { n: 1 } });
    expect(t.deps.service.dataGet).toHaveBeenCalledWith('c1', 'tech.zefra.probe', key, 'tok');
    expect(await t.rpc('storage.set', { key: 'x' })).toMatchObject({ result: true });
    expect(t.deps.service.dataPut).toHaveBeenCalledWith('c1', 'tech.zefra.probe', 'x', null, 'tok');
    expect(await t.rpc('storage.delete', { key: 'x' })).toMatchObject({ result: true });
    expect(t.deps.service.dataDelete).toHaveBeenCalledWith('c1', 'tech.zefra.probe', 'x', 'tok');
    expect(localStorage.length).toBe(0);
  });

  it.each<[unknown, string, string]>([
    [new ApiError('Cuota de storage superada (1000 KB por plugin por servidor)', 413), 'quota-exceeded', 'Cuota de storage superada (1000 KB por plugin por servidor)'],
    [new ApiError('El plugin no está activado', 403), 'permission-denied', 'El plugin no está activado'],
    [new ApiError('Request failed', 500), 'internal-error', 'Error interno del host'],
    [new TypeError('Failed to fetch'), 'internal-error', 'Error interno del host'],
  ])('maps a service failure %s', async (failure, code, message) => {
    const t = setup({ permissions: ['storage'] });
    vi.mocked(t.deps.service.dataPut).mockRejectedValue(failure);
    expect(await t.rpc('storage.set', { key: 'k', value: 'v' })).toMatchObject({ error: { code, message } });
    if (code === 'internal-error') expect(t.deps.error).toHaveBeenCalledWith('[plugin-bridge] tech.zefra.probe · storage.set falló:', failure);
    else expect(t.deps.error).not.toHaveBeenCalled();
  });

  it('answers internal-error without a session', async () => {
    const t = setup({ permissions: ['storage', 'members:read'] }, { token: () => null });
    expect(await t.rpc('storage.get', { key: 'k' })).toMatchObject({ error: { code: 'internal-error', message: 'Sesión no disponible' } });
    expect(await t.rpc('members.list')).toMatchObject({ error: { code: 'internal-error', message: 'Sesión no disponible' } });
  });

  it('keeps a developer plugin\'s data in web storage per plugin and channel, up to 1,000,000 characters', async () => {
    const t = setup({ permissions: ['storage'] }, { isDevPlugin: () => true });
    const name = devStorageKey('tech.zefra.probe', 'c1');
    expect(name).toBe('zefra-plugin-data:tech.zefra.probe:c1');
    expect(await t.rpc('storage.get', { key: 'a' })).toMatchObject({ result: null });
    expect(await t.rpc('storage.set', { key: 'a', value: { x: [1, 2] } })).toMatchObject({ result: true });
    expect(await t.rpc('storage.set', { key: '__proto__', value: 'own key' })).toMatchObject({ result: true });
    expect(await t.rpc('storage.get', { key: 'a' })).toMatchObject({ result: { x: [1, 2] } });
    expect(await t.rpc('storage.get', { key: '__proto__' })).toMatchObject({ result: 'own key' });
    expect(await t.rpc('storage.get', { key: 'toString' })).toMatchObject({ result: null });
    expect(t.deps.service.dataPut).not.toHaveBeenCalled();

    // {"a":{"x":[1,2]},"__proto__":"own key","big":"…"}: the largest value that still fits.
    const used = JSON.stringify({ a: { x: [1, 2] }, ['__proto__']: 'own key', big: '' }).length;
    const fits = 'b'.repeat(1_000_000 - used);
    expect(await t.rpc('storage.set', { key: 'big', value: fits })).toMatchObject({ result: true });
    expect(localStorage.getItem(name)!.length).toBe(1_000_000);
    const before = localStorage.getItem(name);
    expect(await t.rpc('storage.set', { key: 'big', value: `${fits}b` })).toMatchObject({
      error: { code: 'quota-exceeded', message: 'Cuota de storage superada (1000 KB por plugin por servidor)' },
    });
    expect(localStorage.getItem(name)).toBe(before);

    expect(await t.rpc('storage.delete', { key: 'a' })).toMatchObject({ result: true });
    expect(await t.rpc('storage.get', { key: 'a' })).toMatchObject({ result: null });
    expect(localStorage.getItem(devStorageKey('tech.zefra.probe', 'c2'))).toBeNull();
  });

  it.each(['not json', '[1,2]', '"text"', 'null'])('reads an unusable stored entry %j as empty', async (stored) => {
    const t = setup({ permissions: ['storage'] }, { isDevPlugin: () => true });
    localStorage.setItem(devStorageKey('tech.zefra.probe', 'c1'), stored);
    expect(await t.rpc('storage.get', { key: 'a' })).toMatchObject({ result: null });
    expect(await t.rpc('storage.set', { key: 'a', value: 1 })).toMatchObject({ result: true });
    expect(JSON.parse(localStorage.getItem(devStorageKey('tech.zefra.probe', 'c1'))!)).toEqual({ a: 1 });
  });
});

describe('members.list', () => {
  it('hands an installed plugin the service\'s answer as it is', async () => {
    const t = setup({ permissions: ['members:read'] });
    const answer = [{ id: 'u1', username: 'ana', avatarUrl: null, role: 'owner', extra: 1 }];
    vi.mocked(t.deps.service.members).mockResolvedValue(answer);
    expect(await t.rpc('members.list')).toMatchObject({ result: answer });
  });

  it('hands a developer plugin the channel\'s members reduced to four fields', async () => {
    const channelMembers = vi.fn(async () => [{ id: 'u1', username: 'ana', avatarUrl: 'a.png', role: 'admin', email: 'ana@x' }]);
    const t = setup({ permissions: ['members:read'] }, { isDevPlugin: () => true, channelMembers });
    expect((await t.rpc('members.list'))?.result).toEqual([{ id: 'u1', username: 'ana', avatarUrl: 'a.png', role: 'admin' }]);
    expect(channelMembers).toHaveBeenCalledWith('c1', 'tok');
    expect(t.deps.service.members).not.toHaveBeenCalled();
  });
});

describe('net.fetch', () => {
  const netPlugin = { permissions: ['net:fetch'], netAllowlist: ['*.example.com', 'api.other.dev', 'localhost'] };

  function fetchSetup(respond: (url: string, init: RequestInit) => Promise<Response> | Response = () => new Response('hola', { headers: { 'content-type': 'text/plain' } })) {
    const fetch = vi.fn(async (url: RequestInfo | URL, init?: RequestInit) => respond(String(url), init ?? {}));
    return { ...setup(netPlugin, { fetch: fetch as unknown as typeof globalThis.fetch }), fetch };
  }

  it.each<[unknown, string, string]>([
    [undefined, 'invalid-request', 'net.fetch requiere { url: string }'],
    [{ url: 5 }, 'invalid-request', 'net.fetch requiere { url: string }'],
    [{ url: 'no es url' }, 'invalid-request', 'URL inválida: no es url'],
    [{ url: 'http://api.example.com/x' }, 'invalid-request', 'net.fetch solo admite https (http solo hacia localhost)'],
    [{ url: 'ftp://api.example.com/x' }, 'invalid-request', 'net.fetch solo admite https (http solo hacia localhost)'],
    [{ url: 'https://example.com/x' }, 'permission-denied', 'El host "example.com" no está en el netAllowlist del manifest de tech.zefra.probe'],
    [{ url: 'https://evil.com/?h=a.example.com' }, 'permission-denied', 'El host "evil.com" no está en el netAllowlist del manifest de tech.zefra.probe'],
    [{ url: 'https://notexample.com/' }, 'permission-denied', 'El host "notexample.com" no está en el netAllowlist del manifest de tech.zefra.probe'],
    [{ url: 'http://127.0.0.1:9000/' }, 'permission-denied', 'El host "127.0.0.1" no está en el netAllowlist del manifest de tech.zefra.probe'],
    [{ url: 'https://a.example.com/', init: { method: 'PUT' } }, 'invalid-request', 'Método HTTP no permitido: PUT (válidos: GET, POST)'],
    [{ url: 'https://a.example.com/', init: { method: 'delete' } }, 'invalid-request', 'Método HTTP no permitido: DELETE (válidos: GET, POST)'],
  ])('refuses %j before sending anything', async (params, code, message) => {
    const t = fetchSetup();
    expect(await t.rpc('net.fetch', params)).toMatchObject({ zefra: 'rpc-error', error: { code, message } });
    expect(t.fetch).not.toHaveBeenCalled();
  });

  it('logs a host outside the allow-list', async () => {
    const t = fetchSetup();
    await t.rpc('net.fetch', { url: 'https://example.com/' });
    expect(t.deps.warn).toHaveBeenCalledWith('[plugin-bridge] tech.zefra.probe: net.fetch a "example.com" rechazado — no está en netAllowlist');
  });

  it.each(['https://a.example.com/x', 'https://A.Example.COM/x', 'https://deep.a.example.com/', 'https://api.other.dev/', 'http://localhost:5173/'])(
    'sends to the allowed host of %s',
    async (url) => {
      const t = fetchSetup();
      expect(await t.rpc('net.fetch', { url })).toMatchObject({ zefra: 'rpc-result', result: { status: 200, ok: true, contentType: 'text/plain', body: 'hola' } });
      expect(t.fetch).toHaveBeenCalledTimes(1);
    },
  );

  it('passes only the three allowed headers, a text body, no credentials, and refuses redirects', async () => {
    const t = fetchSetup();
    await t.rpc('net.fetch', {
      url: 'https://a.example.com/api',
      init: { method: 'post', headers: { Accept: 'application/json', 'Content-Type': 'text/plain', authorization: 'Bearer x', 'X-Extra': 'no', cookie: 'c=1', accept2: 5 }, body: 'datos' },
    });
    const [url, init] = t.fetch.mock.calls[0];
    expect(url).toBe('https://a.example.com/api');
    expect(init).toMatchObject({ method: 'POST', body: 'datos', credentials: 'omit', redirect: 'error' });
    expect(init?.headers).toEqual({ accept: 'application/json', 'content-type': 'text/plain', authorization: 'Bearer x' });
  });

  it.each([[{ body: { a: 1 } }], [{ method: 'GET', body: 'x' }]])('drops a body that cannot go, %j', async (init) => {
    const t = fetchSetup();
    await t.rpc('net.fetch', { url: 'https://a.example.com/', init: { method: 'POST', ...init } });
    expect(t.fetch.mock.calls[0][1]?.body).toBeUndefined();
  });

  it('answers a status that is not ok, with no content type, as a result', async () => {
    const t = fetchSetup(() => new Response(null, { status: 404 }));
    expect((await t.rpc('net.fetch', { url: 'https://a.example.com/' }))?.result).toEqual({ status: 404, ok: false, contentType: null, body: '' });
  });

  it('turns a refused redirect into internal-error', async () => {
    const t = fetchSetup(() => Promise.reject(new TypeError('fetch failed: unexpected redirect')));
    expect(await t.rpc('net.fetch', { url: 'https://a.example.com/' })).toMatchObject({
      error: { code: 'internal-error', message: 'net.fetch falló (¿el host respondió con un redirect?): fetch failed: unexpected redirect' },
    });
  });

  it('gives up after 10 s', async () => {
    vi.useFakeTimers();
    const t = fetchSetup(
      (_url, init) =>
        new Promise((_resolve, reject) => init.signal?.addEventListener('abort', () => reject(new DOMException('The operation was aborted.', 'AbortError')))),
    );
    t.send({ zefra: 'rpc', requestId: 'slow', method: 'net.fetch', params: { url: 'https://a.example.com/' } });
    // A slow request does not hold up the others.
    t.send({ zefra: 'rpc', requestId: 'quick', method: 'app.getContext' });
    await vi.advanceTimersByTimeAsync(9_999);
    expect(t.frame.posted.map((m) => 'requestId' in m && m.requestId)).toEqual(['quick']);
    await vi.advanceTimersByTimeAsync(1);
    expect(t.frame.posted[1]).toEqual({ zefra: 'rpc-error', requestId: 'slow', error: { code: 'internal-error', message: 'net.fetch superó el timeout de 10s' } });
  });

  function streamOf(size: number, onCancel: () => void = () => {}) {
    let sent = 0;
    return new ReadableStream<Uint8Array>({
      pull(c) {
        const n = Math.min(65_536, size - sent);
        if (n <= 0) return c.close();
        c.enqueue(new Uint8Array(n).fill(0x61));
        sent += n;
      },
      cancel: onCancel,
    });
  }

  it.each([
    [1_000_000, 'rpc-result'],
    [1_000_001, 'rpc-error'],
  ])('reads an answer of %i bytes in pieces: %s', async (size, kind) => {
    const t = fetchSetup(() => new Response(streamOf(size), { headers: { 'content-type': 'text/plain; charset=utf-8' } }));
    t.send({ zefra: 'rpc', requestId: 'big', method: 'net.fetch', params: { url: 'https://a.example.com/big' } });
    await flush(400);
    const [answer] = t.frame.posted;
    expect(answer?.zefra).toBe(kind);
    if (kind === 'rpc-result') expect((answer as { result: { body: string } }).result.body).toHaveLength(1_000_000);
    else expect(answer).toMatchObject({ error: { code: 'quota-exceeded', message: 'La respuesta supera 1000 KB' } });
  });

  it('stops reading an endless answer past the limit and aborts the request', async () => {
    let cancelled = false;
    let signal: AbortSignal | undefined;
    const t = fetchSetup((_url, init) => {
      signal = init.signal ?? undefined;
      return new Response(streamOf(Infinity, () => (cancelled = true)));
    });
    t.send({ zefra: 'rpc', requestId: 'endless', method: 'net.fetch', params: { url: 'https://a.example.com/' } });
    await flush(400);
    expect(t.frame.posted).toEqual([{ zefra: 'rpc-error', requestId: 'endless', error: { code: 'quota-exceeded', message: 'La respuesta supera 1000 KB' } }]);
    expect(cancelled).toBe(true);
    expect(signal?.aborted).toBe(true);
  });

  it('decodes the answer as UTF-8', async () => {
    const t = fetchSetup(() => new Response(new TextEncoder().encode('canción ✓')));
    expect((await t.rpc('net.fetch', { url: 'https://a.example.com/' }))?.result).toMatchObject({ body: 'canción ✓' });
  });
});
