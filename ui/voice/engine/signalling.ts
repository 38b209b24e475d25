// Requests to the service over the realtime socket, answered through socket.io acknowledgements.

// The answers are untyped JSON from the service and several of them go to mediasoup-client as they are.
// eslint-disable-next-line @typescript-eslint/no-explicit-any
export type Ack = Record<string, any> | undefined;

// The listener and acknowledgement shapes follow socket.io's own, which are any-typed; with unknown
// the engine's typed handlers would no longer fit.
/* eslint-disable @typescript-eslint/no-explicit-any */
export interface SocketLike {
  emit(event: string, payload: unknown, ack?: (answer: any) => void): unknown;
  on(event: string, fn: (...args: any[]) => void): unknown;
  off(event: string, fn: (...args: any[]) => void): unknown;
}
/* eslint-enable @typescript-eslint/no-explicit-any */

export function request(socket: SocketLike, event: string, payload: unknown): Promise<Ack> {
  return new Promise((resolve) => socket.emit(event, payload, (answer: Ack) => resolve(answer)));
}
