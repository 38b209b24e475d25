// A plugin's page in a sandboxed frame: no same origin, no pop-ups, no top navigation; it talks to
// the interface only through its PluginBridge.
import { useEffect, useRef, useState } from 'react';
import { defaultBridgeDeps } from './bridge/defaultDeps';
import type { BridgeDeps } from './bridge/methods';
import { PluginBridge } from './bridge/PluginBridge';
import { HANDSHAKE_MS } from './bridge/protocol';
import type { PluginManifest } from './manifest';
import { entryUrl } from './paths';

export const FRAME_SANDBOX = 'allow-scripts allow-forms';
export const HANDSHAKE_TEXT = 'El plugin no respondió al handshake (¿está corriendo su dev server?)';

type Phase = { kind: 'loading' } | { kind: 'running' } | { kind: 'crashed'; message: string } | { kind: 'error'; message: string };

export interface PluginFrameProps {
  manifest: PluginManifest;
  baseUrl: string;
  channelId: string;
  /** For tests: what the bridge reaches instead of the stores and the service. */
  deps?: BridgeDeps;
}

export function PluginFrame({ manifest, baseUrl, channelId, deps }: PluginFrameProps) {
  const [generation, setGeneration] = useState(0);
  const [phase, setPhase] = useState<Phase>({ kind: 'loading' });
  const frameRef = useRef<HTMLIFrameElement>(null);
  const src = entryUrl(manifest, baseUrl);

  useEffect(() => {
    setPhase({ kind: 'loading' });
    const bridge = new PluginBridge({
      manifest,
      channelId,
      getWindow: () => frameRef.current?.contentWindow ?? null,
      onReady: () => setPhase({ kind: 'running' }),
      onCrash: (message) => setPhase({ kind: 'crashed', message }),
      deps: deps ?? defaultBridgeDeps(),
    });
    bridge.attach();
    const timer = setTimeout(() => setPhase((p) => (p.kind === 'loading' ? { kind: 'error', message: HANDSHAKE_TEXT } : p)), HANDSHAKE_MS);
    return () => {
      clearTimeout(timer);
      bridge.detach();
    };
  }, [manifest, baseUrl, channelId, deps, generation]);

  const reload = () => setGeneration((g) => g + 1);
  const live = phase.kind === 'loading' || phase.kind === 'running';

  return (
    <div className="plugin-frame" data-plugin-frame={manifest.id} data-phase={phase.kind}>
      {live && src && (
        <iframe key={generation} ref={frameRef} className="plugin-frame-page" src={src} sandbox={FRAME_SANDBOX} title={manifest.name} />
      )}
      {phase.kind === 'loading' && (
        <div className="plugin-frame-overlay">
          <span className="plugin-spinner" aria-hidden="true" />
          <span>Cargando {manifest.name}…</span>
        </div>
      )}
      {(phase.kind === 'crashed' || phase.kind === 'error') && (
        <div className="plugin-frame-overlay">
          <b>{phase.kind === 'crashed' ? 'El plugin crasheó' : 'No se pudo cargar el plugin'}</b>
          <span className="muted plugin-frame-message">{phase.message}</span>
          <button onClick={reload}>Recargar plugin</button>
        </div>
      )}
    </div>
  );
}
