// For tests: the service's REST answers by "METHOD /path", through a stubbed fetch.
import { vi } from 'vitest';
import { apiBaseUrl } from '../../core/config';

export interface Answer {
  status?: number;
  body?: unknown;
}
/** An answer, or one computed from the request body; a rejected promise is a network failure. */
export type Route = Answer | ((body: unknown) => Answer | Promise<Answer>);

export const networkDown = () => Promise.reject(new TypeError('Failed to fetch'));

export function fakeService(routes: Record<string, Route>) {
  const calls: { route: string; body: unknown; auth: string | null }[] = [];
  const fetch = vi.fn(async (input: RequestInfo | URL, init?: RequestInit) => {
    const url = String(input);
    const path = url.startsWith(apiBaseUrl) ? url.slice(apiBaseUrl.length) : url;
    const route = `${init?.method ?? 'GET'} ${path}`;
    const body = typeof init?.body === 'string' ? JSON.parse(init.body) : undefined;
    const headers = (init?.headers ?? {}) as Record<string, string>;
    calls.push({ route, body, auth: headers.Authorization ?? null });
    const r = routes[route];
    if (r === undefined) return new Response(JSON.stringify({ error: `sin ruta ${route}` }), { status: 404 });
    const answer = typeof r === 'function' ? await r(body) : r;
    const status = answer.status ?? 200;
    if (status === 204) return new Response(null, { status });
    return new Response(JSON.stringify(answer.body ?? null), { status, headers: { 'content-type': 'application/json' } });
  });
  vi.stubGlobal('fetch', fetch);
  return { fetch, calls, routes: () => calls.map((c) => c.route) };
}
