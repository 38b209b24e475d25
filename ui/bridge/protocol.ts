// The companion protocol's envelope: {"v": 1, "t": type, "d": data, "id"?: reference}.
export const PROTOCOL_VERSION = 1;

export interface Envelope {
  v: typeof PROTOCOL_VERSION;
  t: string;
  d: Record<string, unknown>;
  id?: unknown;
}

/** A request from a companion, or null for anything that is not a well-formed version 1 envelope. */
export function parseEnvelope(text: unknown): Envelope | null {
  if (typeof text !== 'string') return null;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (!value || typeof value !== 'object' || Array.isArray(value)) return null;
  const o = value as Record<string, unknown>;
  if (o.v !== PROTOCOL_VERSION || typeof o.t !== 'string') return null;
  if (!o.d || typeof o.d !== 'object' || Array.isArray(o.d)) return null;
  const envelope: Envelope = { v: PROTOCOL_VERSION, t: o.t, d: o.d as Record<string, unknown> };
  if ('id' in o) envelope.id = o.id;
  return envelope;
}

/** The text of a message to companions. */
export function envelopeText(t: string, d: Record<string, unknown>): string {
  return JSON.stringify({ v: PROTOCOL_VERSION, t, d });
}

/** An "error" answer; "refId" only when the request carried an "id". */
export function errorText(code: string, message: string, request?: Pick<Envelope, 'id'>): string {
  const d: Record<string, unknown> = { code, message };
  if (request && 'id' in request) d.refId = request.id;
  return envelopeText('error', d);
}
