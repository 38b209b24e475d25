// What a soak reads from the pages: the received tracks' loudness one by one, the live peer
// connections and receivers, the JS heap; and the init script that keeps the page's WebSockets.

/** Init script: records every WebSocket, so a network cut can drop the page's live ones. */
export const WS_PROBE = () => {
  const Orig = window.WebSocket;
  window.__wss = [];
  window.WebSocket = function (...args) {
    const ws = new Orig(...args);
    window.__wss.push(ws);
    return ws;
  };
  window.WebSocket.prototype = Orig.prototype;
  Object.setPrototypeOf(window.WebSocket, Orig);
};

/**
 * The loudest RMS (dBFS) of each live received audio track over `ms`, one entry a track; needs
 * PC_PROBE's `window.__pcs`.
 */
export async function trackLevels(page, ms = 1200) {
  return page.evaluate(async (ms) => {
    const ctx = (window.__soakCtx ??= new AudioContext());
    await ctx.resume().catch(() => {});
    const tracks = (window.__pcs ?? [])
      .filter((pc) => pc.connectionState !== 'closed')
      .flatMap((pc) => pc.getTransceivers().filter((t) => t.currentDirection === 'recvonly' || t.direction === 'recvonly').map((t) => t.receiver.track))
      .filter((t) => t && t.kind === 'audio' && t.readyState === 'live' && !t.muted);
    const analysers = tracks.map((track) => {
      const src = ctx.createMediaStreamSource(new MediaStream([track]));
      const a = ctx.createAnalyser();
      a.fftSize = 2048;
      src.connect(a);
      return { a, src, peak: 0 };
    });
    const buf = new Float32Array(2048);
    const end = performance.now() + ms;
    while (performance.now() < end) {
      for (const x of analysers) {
        x.a.getFloatTimeDomainData(buf);
        let sum = 0;
        for (const v of buf) sum += v * v;
        x.peak = Math.max(x.peak, Math.sqrt(sum / buf.length));
      }
      await new Promise((r) => setTimeout(r, 40));
    }
    for (const x of analysers) x.src.disconnect();
    return analysers.map((x) => (x.peak > 0 ? 20 * Math.log10(x.peak) : -Infinity));
  }, ms);
}

/** Live peer connections, live received audio tracks and open WebSockets of a page. */
export async function pageCounts(page) {
  return page.evaluate(() => {
    const pcs = (window.__pcs ?? []).filter((pc) => pc.connectionState !== 'closed');
    const receivers = pcs
      .flatMap((pc) => pc.getTransceivers().filter((t) => t.currentDirection === 'recvonly' || t.direction === 'recvonly'))
      .filter((t) => t.receiver.track && t.receiver.track.kind === 'audio' && t.receiver.track.readyState === 'live').length;
    const sockets = (window.__wss ?? []).filter((ws) => ws.readyState <= 1).length;
    return { pcs: pcs.length, receivers, sockets };
  });
}

/** Closes the page's open WebSockets, as a dropped link ends them. */
export async function dropWebSockets(page) {
  return page.evaluate(() => {
    let n = 0;
    for (const ws of window.__wss ?? []) {
      if (ws.readyState <= 1) {
        ws.close();
        n += 1;
      }
    }
    return n;
  });
}

/** The page's used JS heap in bytes, through the DevTools protocol. */
export async function pageHeap(cdp) {
  const { usedSize } = await cdp.send('Runtime.getHeapUsage');
  return usedSize;
}
