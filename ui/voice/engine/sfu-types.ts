// The parts of mediasoup-client the engine uses, narrow enough for test doubles.

export interface ProducerLike {
  id: string;
  closed: boolean;
  paused: boolean;
  pause(): void;
  resume(): void;
  close(): void;
  replaceTrack(opts: { track: MediaStreamTrack | null }): Promise<void>;
}

export interface ConsumerLike {
  id: string;
  producerId: string;
  track: MediaStreamTrack;
  close(): void;
}

// Listener arguments and transport options are the library's any-typed event and option shapes.
/* eslint-disable @typescript-eslint/no-explicit-any */
export interface TransportLike {
  id: string;
  connectionState: string;
  closed?: boolean;
  on(event: string, fn: (...args: any[]) => void): unknown;
  produce(opts: Record<string, unknown>): Promise<ProducerLike>;
  consume(opts: Record<string, unknown>): Promise<ConsumerLike>;
  restartIce(opts: { iceParameters: unknown }): Promise<void>;
  close(): void;
}

export interface DeviceLike {
  rtpCapabilities: unknown;
  load(opts: { routerRtpCapabilities: unknown }): Promise<void>;
  createSendTransport(opts: any): TransportLike;
  createRecvTransport(opts: any): TransportLike;
}
/* eslint-enable @typescript-eslint/no-explicit-any */
