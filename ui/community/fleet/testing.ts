// Test helpers of the fleet: ship records and a fetch stand-in that records calls.
import { vi } from 'vitest';
import type { ShipRecord } from './ship';

export const ship = (id: string, over: Partial<ShipRecord> = {}): ShipRecord => ({
  id,
  channel_id: 'c1',
  ship_id: 'polaris',
  view_mode: 'top',
  pos_x: 100,
  pos_y: 100,
  room_id: null,
  ...over,
});

export interface Call {
  method: string;
  path: string;
  body: unknown;
}

/** Replaces fetch; `reply` answers each call (a value is sent as JSON with status 200). */
export function stubFetch(reply: (call: Call) => Response | unknown | Promise<Response | unknown>) {
  const calls: Call[] = [];
  vi.stubGlobal('fetch', async (url: string, init: RequestInit = {}) => {
    const call = { method: init.method ?? 'GET', path: new URL(url, 'http://x').pathname, body: init.body ? JSON.parse(init.body as string) : undefined };
    calls.push(call);
    const answer = await reply(call);
    if (answer instanceof Response) return answer;
    return answer === undefined ? new Response(null, { status: 204 }) : new Response(JSON.stringify(answer));
  });
  return calls;
}

export const refusal = (error: string, status = 400) => new Response(JSON.stringify({ error }), { status });
