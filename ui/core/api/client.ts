import { apiBaseUrl } from '../config';

export class ApiError extends Error {
  status: number;
  constructor(message: string, status: number) {
    super(message);
    this.name = 'ApiError';
    this.status = status;
  }
}

/**
 * What a screen shows for a failed call: the service's own message, or the screen's fallback for
 * anything else (a network failure's text is the browser's, in its language).
 */
export function apiErrorText(e: unknown, fallback: string): string {
  return e instanceof ApiError && e.message ? e.message : fallback;
}

export interface RequestOptions {
  method?: string;
  /** Already serialised JSON text. */
  body?: string;
}

let unauthorizedHandler: (() => void) | null = null;

/** One callback only: a later registration replaces the earlier one. */
export function setUnauthorizedHandler(handler: (() => void) | null): void {
  unauthorizedHandler = handler;
}

export async function apiRequest<T = unknown>(path: string, options: RequestOptions = {}, token?: string | null): Promise<T> {
  const headers: Record<string, string> = {};
  if (options.body !== undefined) headers['Content-Type'] = 'application/json';
  if (token) headers.Authorization = `Bearer ${token}`;

  const res = await fetch(apiBaseUrl + path, { method: options.method ?? 'GET', headers, body: options.body });
  if (!res.ok) {
    // Sign out before the caller sees the error; calls without a token (the Google poll) never do.
    if (res.status === 401 && token && unauthorizedHandler) unauthorizedHandler();
    let data: { error?: unknown };
    try {
      data = await res.json();
    } catch {
      data = { error: res.statusText };
    }
    const message = data && typeof data.error === 'string' && data.error !== '' ? data.error : 'Request failed';
    throw new ApiError(message, res.status);
  }
  if (res.status === 204) return undefined as T;
  return (await res.json()) as T;
}
