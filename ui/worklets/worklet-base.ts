// Audio worklet processors are plain classes here so that tests can run them outside an
// audio worklet: inside one, they extend the real AudioWorkletProcessor and register.

export interface ProcessorPort {
  postMessage(message: unknown): void;
  onmessage: ((event: { data: unknown }) => void) | null;
}

interface WorkletScope {
  AudioWorkletProcessor?: new () => { port: ProcessorPort };
  registerProcessor?: (name: string, ctor: unknown) => void;
}

const scope = globalThis as unknown as WorkletScope;

/** A port for use outside a worklet: collects posted messages. */
export class DetachedPort implements ProcessorPort {
  readonly sent: unknown[] = [];
  onmessage: ((event: { data: unknown }) => void) | null = null;
  postMessage(message: unknown): void {
    this.sent.push(message);
  }
  /** Delivers a message as the interface would. */
  deliver(data: unknown): void {
    this.onmessage?.({ data });
  }
}

export const ProcessorBase: new () => { port: ProcessorPort } =
  scope.AudioWorkletProcessor ??
  class {
    port: ProcessorPort = new DetachedPort();
  };

export function registerIfWorklet(name: string, ctor: unknown): void {
  if (typeof scope.registerProcessor === 'function') scope.registerProcessor(name, ctor);
}
