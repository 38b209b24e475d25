/** An error answer with a status and a text meant for the user. */
export class HttpError extends Error {
  constructor(public status: number, message: string, public headers: Record<string, string> = {}) {
    super(message);
  }
}

export const badRequest = (m: string) => new HttpError(400, m);
export const unauthorized = (m = 'No autorizado') => new HttpError(401, m);
export const forbidden = (m = 'No tenés permiso para hacer esto') => new HttpError(403, m);
export const notFound = (m = 'No encontrado') => new HttpError(404, m);
export const conflict = (m: string) => new HttpError(409, m);
/** Refused for now; `Retry-After` tells after how many seconds to try again. */
export const tooManyRequests = (m: string, retryAfterMs: number) =>
  new HttpError(429, m, { 'retry-after': String(Math.max(1, Math.ceil(retryAfterMs / 1000))) });
