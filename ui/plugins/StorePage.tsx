// "Store de plugins": the catalogue with what is installed in the selected channel; its owner and
// admins install, switch on and off, and remove plugins.
import { useEffect, useRef, useState } from 'react';
import { useChannelStore } from '../community/channels/channelStore';
import { usePageStore } from '../core/stores/pageStore';
import { confirmInApp } from '../core/ui/confirm';
import { errorText } from './errors';
import { fetchManifest, listCatalog, type CatalogListing } from './pluginCatalog';
import { usePluginInstallStore } from './pluginInstallStore';
import { canManagePlugins, installConfirmation, mismatchText, TIER_BADGES } from './storeText';

type Catalogue = { state: 'loading' } | { state: 'failed'; error: string } | { state: 'ready'; listings: CatalogListing[] };

export function StorePage() {
  const channelId = useChannelStore((s) => s.selectedChannelId);
  const channel = useChannelStore((s) => s.channels.find((c) => c.id === s.selectedChannelId));
  return (
    <div className="page" data-page="store">
      <div className="page-head">
        <button onClick={() => usePageStore.getState().setPage('main')}>Volver</button>
        <b>Store de plugins</b>
      </div>
      <div className="page-body">
        {channelId ? <StoreBody key={channelId} channelId={channelId} channelName={channel?.name ?? ''} admin={canManagePlugins(channel?.my_role)} /> : <p className="muted">Seleccioná un canal para gestionar sus plugins.</p>}
      </div>
    </div>
  );
}

function StoreBody({ channelId, channelName, admin }: { channelId: string; channelName: string; admin: boolean }) {
  const [catalogue, setCatalogue] = useState<Catalogue>({ state: 'loading' });
  const [error, setError] = useState<string | null>(null);
  const [checking, setChecking] = useState<string | null>(null);
  const busy = useRef(false);
  const installs = usePluginInstallStore((s) => s.installs);

  useEffect(() => {
    let live = true;
    listCatalog().then(
      (listings) => live && setCatalogue({ state: 'ready', listings }),
      (e) => live && setCatalogue({ state: 'failed', error: errorText(e) }),
    );
    return () => {
      live = false;
    };
  }, []);

  // One action at a time; clicks while one runs are ignored.
  const run = async (action: () => Promise<void>) => {
    if (busy.current) return;
    busy.current = true;
    setError(null);
    try {
      await action();
    } finally {
      busy.current = false;
    }
  };

  const install = (listing: CatalogListing) =>
    run(async () => {
      setChecking(listing.id);
      let answer;
      try {
        answer = await fetchManifest(listing);
      } finally {
        setChecking(null);
      }
      if (!answer.ok) return setError(answer.error);
      const { manifest } = answer;
      if (manifest.id !== listing.id) return setError(mismatchText(manifest.id, listing.id));
      const { question, lines } = installConfirmation(manifest, channelName);
      if (!(await confirmInApp(question, 'Instalar y activar', lines))) return setError(null);
      try {
        await usePluginInstallStore.getState().install(channelId, manifest.id, manifest.version);
      } catch (e) {
        setError(`No se pudo instalar: ${errorText(e)}`);
      }
    });

  const setEnabled = (pluginId: string, enabled: boolean) =>
    run(async () => {
      try {
        await usePluginInstallStore.getState().setEnabled(channelId, pluginId, enabled);
      } catch (e) {
        setError(`No se pudo ${enabled ? 'activar' : 'desactivar'}: ${errorText(e)}`);
      }
    });

  const uninstall = (pluginId: string) =>
    run(async () => {
      try {
        await usePluginInstallStore.getState().uninstall(channelId, pluginId);
      } catch (e) {
        setError(`No se pudo quitar: ${errorText(e)}`);
      }
    });

  return (
    <>
      <p className="muted">
        Canal: {channelName} · {admin ? 'Podés instalar y activar plugins (sos admin)' : 'Solo los admins del canal instalan o activan'}
      </p>
      {error && <pre className="err plugin-error">{error}</pre>}
      {catalogue.state === 'loading' && <p className="muted">Cargando catálogo…</p>}
      {catalogue.state === 'failed' && <p className="err">No pude cargar el catálogo: {catalogue.error}</p>}
      {catalogue.state === 'ready' && (
        <div className="plugin-store-list">
          {catalogue.listings.map((l) => {
            const installed = installs.find((i) => i.serverId === channelId && i.pluginId === l.id);
            const tier = TIER_BADGES[l.tier];
            return (
              <div key={l.id} className="card plugin-store-row" data-plugin-listing={l.id}>
                <div className="row plugin-store-title">
                  <b>{l.name}</b>
                  <span className={`plugin-badge ${tier.className}`}>{tier.text}</span>
                  {l.revoked && <span className="plugin-badge plugin-revoked">REVOCADO</span>}
                </div>
                <span className="muted">
                  v{l.version} · {l.author}
                </span>
                {l.description && <span>{l.description}</span>}
                {installed && (
                  <span className={installed.enabled ? 'plugin-state-on' : 'plugin-state-off'}>
                    {installed.enabled ? '● Activado en este canal' : '○ Instalado (desactivado)'}
                  </span>
                )}
                <div className="row">
                  {!installed && !l.revoked && (
                    <button className="primary" disabled={!admin} title={admin ? 'Instalar en este canal' : 'Solo admins'} onClick={() => void install(l)}>
                      {checking === l.id ? 'Verificando…' : 'Instalar'}
                    </button>
                  )}
                  {installed && (
                    <>
                      <button disabled={!admin || l.revoked} onClick={() => void setEnabled(l.id, !installed.enabled)}>
                        {installed.enabled ? 'Desactivar' : 'Activar'}
                      </button>
                      <button disabled={!admin} onClick={() => void uninstall(l.id)}>
                        Quitar
                      </button>
                    </>
                  )}
                </div>
              </div>
            );
          })}
        </div>
      )}
      <p className="muted">Las instalaciones son por canal y las ven todos sus miembros.</p>
    </>
  );
}
