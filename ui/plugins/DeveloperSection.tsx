// Settings › Desarrollador › Plugins: load a plugin from a development server and see those loaded.
import { useState } from 'react';
import { DEV_EXAMPLE_URL, useDevPluginStore } from './devPluginStore';

export const DEV_SECTION_DESCRIPTION =
  'Herramientas para desarrollar plugins de Zefra. Los plugins corren sandboxeados en un iframe sin acceso a la app; solo hablan por el Bridge con los permisos que declara su zefra-plugin.json.';

export function DeveloperSection() {
  const plugins = useDevPluginStore((s) => s.plugins);
  const lastError = useDevPluginStore((s) => s.lastError);
  const [url, setUrl] = useState(DEV_EXAMPLE_URL);
  const [busy, setBusy] = useState(false);
  const [loaded, setLoaded] = useState(false);

  const load = async () => {
    if (busy || url.trim() === '') return;
    setBusy(true);
    setLoaded(false);
    try {
      setLoaded(await useDevPluginStore.getState().loadFromUrl(url));
    } finally {
      setBusy(false);
    }
  };

  return (
    <>
      <div className="card" data-dev-plugin-load>
        <h3>Cargar plugin desde URL</h3>
        <span className="muted">
          La base donde sirve el plugin, por ejemplo {DEV_EXAMPLE_URL}: el host busca zefra-plugin.json en esa base y valida el manifest. En la app de
          escritorio solo se cargan plugins de desarrollo desde {DEV_EXAMPLE_URL}.
        </span>
        <div className="row">
          <input
            style={{ flex: 1 }}
            value={url}
            placeholder={DEV_EXAMPLE_URL}
            spellCheck={false}
            aria-label="URL del plugin"
            onChange={(e) => {
              setUrl(e.target.value);
              setLoaded(false);
              useDevPluginStore.getState().clearError();
            }}
            onKeyDown={(e) => {
              if (e.key === 'Enter') void load();
            }}
          />
          <button className="primary" disabled={busy || url.trim() === ''} onClick={() => void load()}>
            {busy ? 'Cargando…' : 'Cargar'}
          </button>
        </div>
        {lastError && <pre className="err plugin-error">{lastError}</pre>}
        {loaded && !lastError && <span className="ok">Plugin cargado — su icono ya está en el dock inferior del canvas.</span>}
      </div>
      <div className="card" data-dev-plugin-list>
        <h3>
          Plugins en modo dev{plugins.length > 0 ? ` (${plugins.length})` : ''}
        </h3>
        {plugins.length === 0 && <span className="muted">No hay plugins cargados.</span>}
        {plugins.map((p) => (
          <div key={p.manifest.id} className="plugin-dev-row" data-dev-plugin={p.manifest.id}>
            <div className="plugin-dev-info">
              <div className="row">
                <b>{p.manifest.name}</b>
                <span className="muted">v{p.manifest.version}</span>
              </div>
              <span className="muted plugin-dev-where">
                {p.manifest.id} · {p.url}
              </span>
              <div className="row plugin-dev-permissions">
                {p.manifest.permissions.length === 0 ? (
                  <span className="muted">sin permisos</span>
                ) : (
                  p.manifest.permissions.map((perm) => (
                    <span key={perm} className="plugin-badge plugin-permission">
                      {perm}
                    </span>
                  ))
                )}
              </div>
            </div>
            <button onClick={() => useDevPluginStore.getState().remove(p.manifest.id)}>Quitar</button>
          </div>
        ))}
      </div>
    </>
  );
}
