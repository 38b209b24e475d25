import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError, apiErrorText, apiRequest, setUnauthorizedHandler } from './client';
import { api } from './catalogue';
import { apiBaseUrl } from '../config';

interface Call {
  url: string;
  method: string;
  headers: Record<string, string>;
  body?: string;
}

let calls: Call[];
let reply: () => Response;

beforeEach(() => {
  calls = [];
  reply = () => new Response('{}', { status: 200 });
  vi.stubGlobal('fetch', async (url: string, init: RequestInit) => {
    calls.push({ url, method: init.method ?? 'GET', headers: { ...(init.headers as Record<string, string>) }, body: init.body as string });
    return reply();
  });
});

afterEach(() => {
  vi.unstubAllGlobals();
  setUnauthorizedHandler(null);
});

async function failureOf(p: Promise<unknown>): Promise<ApiError> {
  try {
    await p;
  } catch (e) {
    return e as ApiError;
  }
  throw new Error('expected a failure');
}

describe('apiRequest', () => {
  it('sets Content-Type only with a body and Authorization only with a token', async () => {
    await apiRequest('/api/x');
    await apiRequest('/api/x', { method: 'POST', body: '{"a":1}' }, 'tok');
    expect(calls[0]).toMatchObject({ url: `${apiBaseUrl}/api/x`, method: 'GET', headers: {} });
    expect(calls[1].headers).toEqual({ 'Content-Type': 'application/json', Authorization: 'Bearer tok' });
    expect(calls[1].body).toBe('{"a":1}');
  });

  it('resolves 204 to nothing and 200 to the parsed body', async () => {
    reply = () => new Response(null, { status: 204 });
    expect(await apiRequest('/api/x', { method: 'DELETE' }, 't')).toBeUndefined();
    reply = () => new Response('{"ok":true}', { status: 200 });
    expect(await apiRequest('/api/x', { method: 'DELETE' }, 't')).toEqual({ ok: true });
  });

  it.each([
    ['service error text', '{"error":"Nombre ocupado"}', 409, 'Conflict', 'Nombre ocupado'],
    ['empty error text', '{"error":""}', 400, 'Bad Request', 'Request failed'],
    ['missing error field', '{"message":"x"}', 403, 'Forbidden', 'Request failed'],
    ['HTML body', '<html>oops</html>', 502, 'Bad Gateway', 'Bad Gateway'],
    ['JSON null body', 'null', 500, 'Internal Server Error', 'Request failed'],
  ])('turns an error answer with %s into ApiError', async (_label, body, status, statusText, message) => {
    reply = () => new Response(body, { status, statusText });
    const err = await failureOf(apiRequest('/api/x', {}, 't'));
    expect(err).toBeInstanceOf(ApiError);
    expect(err.name).toBe('ApiError');
    expect(err.message).toBe(message);
    expect(err.status).toBe(status);
  });

  it('lets a non-JSON success body reach the caller as a plain error', async () => {
    reply = () => new Response('not json', { status: 200 });
    const err = await failureOf(apiRequest('/api/x'));
    expect(err).not.toBeInstanceOf(ApiError);
  });

  it('calls the unauthorised handler before raising, only when a token was sent', async () => {
    const order: string[] = [];
    setUnauthorizedHandler(() => order.push('handler'));
    reply = () => new Response('{"error":"Token inválido"}', { status: 401 });
    await apiRequest('/api/x', {}, 'tok').catch((e: ApiError) => order.push(`error ${e.status}`));
    expect(order).toEqual(['handler', 'error 401']);
    await failureOf(api.auth.googlePoll('abc'));
    expect(order).toHaveLength(2);
    // A 403 is not a sign-out.
    reply = () => new Response('{"error":"no"}', { status: 403 });
    await failureOf(apiRequest('/api/x', {}, 'tok'));
    expect(order).toHaveLength(2);
  });

  it('replaces the earlier handler on a new registration', async () => {
    const a = vi.fn();
    const b = vi.fn();
    setUnauthorizedHandler(a);
    setUnauthorizedHandler(b);
    reply = () => new Response('{}', { status: 401 });
    await failureOf(apiRequest('/api/x', {}, 'tok'));
    expect(a).not.toHaveBeenCalled();
    expect(b).toHaveBeenCalledOnce();
  });
});

describe('endpoint catalogue', () => {
  it.each([
    ['plugin manifest', () => api.plugins.manifest('org/my plugin', 't'), 'GET', '/api/plugins/org%2Fmy%20plugin/manifest'],
    ['plugin data', () => api.plugins.dataGet('c1', 'a/b', 'k y/z', 't'), 'GET', '/api/channels/c1/plugins/a%2Fb/data/k%20y%2Fz'],
    ['plugin toggle', () => api.plugins.setEnabled('c1', 'p q', true, 't'), 'PATCH', '/api/channels/c1/plugins/p%20q'],
    ['room rename', () => api.channels.renameRoom('c 1', 'r/1', 'N', 't'), 'PATCH', '/api/channels/c 1/rooms/r/1'],
    ['event get', () => api.events.get('e/1', 't'), 'GET', '/api/events/e/1'],
    ['fleet update', () => api.fleet.update('c1', 's/1', { roomId: null }, 't'), 'PATCH', '/api/fleet/c1/s/1'],
    ['events list with range', () => api.events.list('c1', 't', '2026-01-01T00:00:00Z'), 'GET', '/api/events?channelId=c1&from=2026-01-01T00%3A00%3A00Z'],
    ['events list without range', () => api.events.list('c1', 't'), 'GET', '/api/events?channelId=c1'],
    ['availability clear', () => api.availability.clearDay('c1', 3, 't'), 'DELETE', '/api/availability?channelId=c1&dayOfWeek=3'],
    ['member roles', () => api.roles.setMemberRoles('c1', 'u1', ['r1'], 't'), 'PUT', '/api/channels/c1/members/u1/roles'],
  ])('%s: path parameters are encoded only where free text goes', async (_l, call, method, path) => {
    await call();
    expect(calls[0].method).toBe(method);
    expect(calls[0].url).toBe(apiBaseUrl + path);
    expect(calls[0].headers.Authorization).toBe('Bearer t');
  });

  it('trims create and join input and sends only the given tactical fields', async () => {
    await api.channels.create('  Escuadra  ', 't');
    await api.channels.join(' ABC ', 't');
    await api.channels.updateRoomTactical('c', 'r', { tacticalViewMode: 'side' }, 't');
    await api.channels.createRoom('c', 'Puente', 't');
    expect(calls.map((c) => JSON.parse(c.body!))).toEqual([
      { name: 'Escuadra' },
      { invite_code: 'ABC' },
      { tacticalViewMode: 'side' },
      { name: 'Puente', parentId: null },
    ]);
  });

  it('polls Google sign-in without a token and builds the start URL', async () => {
    await api.auth.googlePoll('s-1');
    expect(calls[0].headers).toEqual({});
    expect(api.auth.googleStart('s-1')).toBe(`${apiBaseUrl}/api/auth/google/start?session_id=s-1`);
  });
});

describe('error text for a screen', () => {
  it.each([
    ['the service message', new ApiError('Ese nombre ya existe', 409), 'Ese nombre ya existe'],
    ['a network failure', new TypeError('Failed to fetch'), 'Codigo invalido'],
    ['an empty service message', new ApiError('', 500), 'Codigo invalido'],
    ['any other error', new Error('boom'), 'Codigo invalido'],
    ['a thrown string', 'x', 'Codigo invalido'],
  ])('%s', (_label, error, shown) => expect(apiErrorText(error, 'Codigo invalido')).toBe(shown));
});
