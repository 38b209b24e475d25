// Document transfers go around apiRequest: multipart upload, direct content URLs.
import { apiBaseUrl } from '../config';

export class TransferError extends Error {}

// The service's error bodies are JSON with an `error` text; any other body is shown as it came.
function serviceText(body: string): string {
  try {
    const parsed: unknown = JSON.parse(body);
    const error = parsed && typeof parsed === 'object' ? (parsed as { error?: unknown }).error : undefined;
    if (typeof error === 'string' && error !== '') return error;
  } catch {
    // Not JSON: the text itself.
  }
  return body;
}

async function failure(res: Response): Promise<TransferError> {
  const text = await res.text().catch(() => '');
  return new TransferError(`ERROR ${res.status}: ${serviceText(text) || res.statusText}`);
}

async function send(url: string, init: RequestInit): Promise<Response> {
  let res: Response;
  try {
    res = await fetch(url, init);
  } catch (e) {
    throw new TransferError(`ERROR red: ${e instanceof Error ? e.message : String(e)}`);
  }
  if (!res.ok) throw await failure(res);
  return res;
}

export async function uploadDocument(channelId: string, file: File, token: string): Promise<unknown> {
  const form = new FormData();
  form.append('file', file, file.name);
  const res = await send(`${apiBaseUrl}/api/documents/upload?channelId=${channelId}`, {
    method: 'POST',
    headers: { Authorization: `Bearer ${token}` },
    body: form,
  });
  return res.status === 204 ? undefined : res.json().catch(() => undefined);
}

export function documentContentUrl(channelId: string, filename: string): string {
  return `${apiBaseUrl}/api/documents/${channelId}/${filename}`;
}

export async function deleteDocument(channelId: string, documentId: string, token: string): Promise<void> {
  await send(`${apiBaseUrl}/api/documents/${channelId}/${documentId}`, {
    method: 'DELETE',
    headers: { Authorization: `Bearer ${token}` },
  });
}
