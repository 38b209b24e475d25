// Runs in every measured page before its own code: keeps the microphone streams, peer connections
// and audio contexts the page makes, and times sound onsets on a track or on an audio node.
// Self-contained: it is handed to Playwright's addInitScript and, as text, to the DevTools protocol.
export function latencyProbe() {
  window.__streams = [];
  window.__pcs = [];
  window.__contexts = [];
  window.__onsets = {};
  const gum = navigator.mediaDevices.getUserMedia.bind(navigator.mediaDevices);
  navigator.mediaDevices.getUserMedia = async (c) => {
    const s = await gum(c);
    window.__streams.push(s);
    return s;
  };
  const OrigPc = window.RTCPeerConnection;
  window.RTCPeerConnection = function (...a) {
    const pc = new OrigPc(...a);
    window.__pcs.push(pc);
    return pc;
  };
  window.RTCPeerConnection.prototype = OrigPc.prototype;
  Object.setPrototypeOf(window.RTCPeerConnection, OrigPc);

  // Which context is which: the capture graph takes the microphone's stream, the mixer owns the
  // limiter (a compressor).
  const Ctx = window.AudioContext;
  const roles = new WeakMap();
  window.AudioContext = class extends Ctx {
    constructor(options = {}, ...rest) {
      // An experiment's override of the page's own latency hint.
      const hint = window.__latencyHint;
      super(hint !== undefined && !window.__probing ? { ...options, latencyHint: hint } : options, ...rest);
      if (!window.__probing) window.__contexts.push(this);
    }
  };
  const source = Ctx.prototype.createMediaStreamSource;
  Ctx.prototype.createMediaStreamSource = function (stream) {
    if (window.__streams.includes(stream)) roles.set(this, 'capture');
    return source.call(this, stream);
  };
  const compressor = Ctx.prototype.createDynamicsCompressor;
  Ctx.prototype.createDynamicsCompressor = function () {
    const node = compressor.call(this);
    roles.set(this, 'mixer');
    window.__limiter = node;
    return node;
  };

  const ONSET = `class Onset extends AudioWorkletProcessor {
    constructor() { super(); this.quiet = 1e9; }
    process(inputs) {
      const ch = inputs[0] && inputs[0][0];
      if (!ch) return true;
      for (let i = 0; i < ch.length; i++) {
        if (Math.abs(ch[i]) > 0.03) {
          if (this.quiet > sampleRate * 0.3) this.port.postMessage(currentFrame + i);
          this.quiet = 0;
        } else this.quiet++;
      }
      return true;
    }
  }
  registerProcessor('latency-onset', Onset);`;
  const onsetNode = async (ctx, key) => {
    window.__onsets[key] = [];
    await ctx.audioWorklet.addModule(URL.createObjectURL(new Blob([ONSET], { type: 'text/javascript' })));
    const node = new AudioWorkletNode(ctx, 'latency-onset');
    const sink = ctx.createGain();
    sink.gain.value = 0;
    node.connect(sink).connect(ctx.destination);
    // A sample's frame is mapped to the wall-clock moment the context plays it out.
    node.port.onmessage = (e) => {
      const ts = ctx.getOutputTimestamp();
      const perf = ts.performanceTime + (e.data / ctx.sampleRate - ts.contextTime) * 1000;
      window.__onsets[key].push(performance.timeOrigin + perf);
    };
    return node;
  };
  /** Onsets on a track, through a context of the probe's own. */
  window.__watchTrack = async (track, key) => {
    window.__probing = true;
    const ctx = new Ctx({ latencyHint: 'interactive' });
    window.__probing = false;
    const node = await onsetNode(ctx, key);
    ctx.createMediaStreamSource(new MediaStream([track])).connect(node);
    await ctx.resume();
  };
  /** Onsets at the output of one of the page's own nodes, in its own context. */
  window.__watchNode = async (node, key) => {
    node.connect(await onsetNode(node.context, key));
  };
  window.__live = {
    raw: () => window.__streams.map((s) => s.getAudioTracks()[0]).filter((t) => t && t.readyState === 'live').at(-1),
    sent: () => window.__pcs.flatMap((pc) => pc.getSenders()).find((s) => s.track && s.track.readyState === 'live')?.track,
    received: () =>
      window.__pcs
        .flatMap((pc) => pc.getTransceivers())
        .find((t) => t.currentDirection === 'recvonly' && t.receiver.track.readyState === 'live')?.receiver.track,
  };
  /** Jitter-buffer delay (ms) of the received audio, and every context's latencies (ms). */
  window.__latencyStats = async () => {
    let jitterBufferMs = null;
    for (const pc of window.__pcs) {
      if (pc.connectionState === 'closed') continue;
      const report = await pc.getStats();
      report.forEach((r) => {
        if (r.type === 'inbound-rtp' && r.kind === 'audio' && r.jitterBufferEmittedCount > 0)
          jitterBufferMs = (1000 * r.jitterBufferDelay) / r.jitterBufferEmittedCount;
      });
    }
    const contexts = window.__contexts
      .filter((c) => c.state !== 'closed')
      .map((c) => ({ role: roles.get(c) ?? 'other', baseMs: 1000 * c.baseLatency, outputMs: 1000 * (c.outputLatency ?? NaN) }));
    return { jitterBufferMs, contexts };
  };
}
