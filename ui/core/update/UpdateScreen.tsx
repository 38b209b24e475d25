import type { MouseEvent } from 'react';
import { useUpdateStore, type UpdateStatus } from './updateStore';

export function updateStatusLine(status: UpdateStatus): string {
  switch (status) {
    case 'available':
      return 'Preparando descarga...';
    case 'downloading':
      return 'Descargando actualización...';
    case 'done':
      return 'Instalando... la app se reiniciará ahora';
    default:
      return 'Actualizando...';
  }
}

const noMenu = (e: MouseEvent) => e.preventDefault();

/** The whole window while an update downloads and installs; nothing here can be clicked away. */
export function UpdateScreen() {
  const status = useUpdateStore((s) => s.status);
  const version = useUpdateStore((s) => s.version);
  return (
    <div className="update-screen" data-update-screen onContextMenu={noMenu}>
      <div className="update-brand">ZEFRA</div>
      {version && <div className="update-version">{`Nueva versión disponible — v${version}`}</div>}
      <div className="update-status">{updateStatusLine(status)}</div>
      <div className="update-hint">No cierres la aplicación</div>
      <div className="update-bar" role="progressbar" aria-busy="true">
        <div className="update-bar-fill" />
      </div>
    </div>
  );
}
