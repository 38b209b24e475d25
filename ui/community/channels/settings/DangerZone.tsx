import { useState } from 'react';
import { useChannelStore } from '../channelStore';
import { usePageStore } from '../../../core/stores/pageStore';
import type { Channel } from '../../../core/api/types';

/** The owner deletes the channel; anyone else leaves it. Either way the page closes. */
export function DangerZone({ channel, owner }: { channel: Channel; owner: boolean }) {
  const [danger, setDanger] = useState<'idle' | 'confirm' | 'busy'>('idle');
  const setPage = usePageStore((s) => s.setPage);
  return (
    <div className="card" style={{ borderColor: '#7f1d1d' }}>
      <h3>Zona de peligro</h3>
      {owner ? (
        <>
          <p className="muted">Eliminar el canal es una acción permanente. Se borrarán todas las salas de voz y el historial de whispers.</p>
          {danger === 'idle' ? (
            <div>
              <button className="danger" onClick={() => setDanger('confirm')}>
                Eliminar canal
              </button>
            </div>
          ) : (
            <div className="row">
              <span>¿Estás seguro? Esta acción no se puede deshacer.</span>
              <button
                className="danger"
                disabled={danger === 'busy'}
                onClick={async () => {
                  setDanger('busy');
                  try {
                    await useChannelStore.getState().deleteChannel(channel.id);
                    setPage('main');
                  } catch {
                    setDanger('confirm');
                  }
                }}
              >
                {danger === 'busy' ? 'Eliminando…' : 'Sí, eliminar'}
              </button>
              <button onClick={() => setDanger('idle')}>Cancelar</button>
            </div>
          )}
        </>
      ) : (
        <>
          <p className="muted">Al salir dejarás de tener acceso a este canal. Necesitarás un nuevo código de invitación para volver.</p>
          <div>
            <button
              className="danger"
              disabled={danger === 'busy'}
              onClick={async () => {
                setDanger('busy');
                try {
                  await useChannelStore.getState().leaveChannel(channel.id);
                  setPage('main');
                } catch {
                  setDanger('idle');
                }
              }}
            >
              {danger === 'busy' ? 'Saliendo…' : 'Salir del canal'}
            </button>
          </div>
        </>
      )}
    </div>
  );
}
