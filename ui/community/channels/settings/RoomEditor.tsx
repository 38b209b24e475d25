import { useEffect, useState } from 'react';
import { useChannelStore } from '../channelStore';
import type { Room } from '../../../core/api/types';
import { errorText, useFlash } from './feedback';

export function RoomEditor({ room }: { room: Room }) {
  const [name, setName] = useState(room.name);
  // A rename from elsewhere shows here; the editor itself stays, with its messages.
  useEffect(() => setName(room.name), [room.name]);
  const [error, setError] = useState('');
  const [ok, flash] = useFlash();
  const [confirm, setConfirm] = useState(false);
  const store = useChannelStore.getState();
  const isRoot = !room.parent_id;
  return (
    <div className="card" data-room-editor={room.name} style={{ marginLeft: isRoot ? 0 : 24, padding: 10 }}>
      {room.is_command && <div>⚓ Mando general — siempre arriba</div>}
      <div className="row">
        <input aria-label="Nombre de la sala" value={name} onChange={(e) => setName(e.target.value)} style={{ flex: 1 }} />
        <button
          disabled={!name.trim() || name.trim() === room.name}
          onClick={async () => {
            setError('');
            try {
              await store.renameRoom(room.channel_id, room.id, name.trim());
              flash('Nombre actualizado', 2000);
            } catch (e) {
              setError(errorText(e, 'Error al renombrar'));
            }
          }}
        >
          Guardar
        </button>
        {isRoot && (
          <button
            title={room.is_command ? 'Quitar como mando general' : 'Marcar como mando general'}
            onClick={async () => {
              setError('');
              try {
                await store.setRoomCommand(room.channel_id, room.id, !room.is_command);
              } catch (e) {
                setError(errorText(e, 'Error al cambiar mando'));
              }
            }}
          >
            {room.is_command ? '⚓ Mando' : '⚓ Marcar mando'}
          </button>
        )}
        {confirm ? (
          <>
            <button
              className="danger"
              onClick={async () => {
                setError('');
                try {
                  await store.deleteRoom(room.channel_id, room.id);
                } catch (e) {
                  setError(errorText(e, 'Error al eliminar'));
                  setConfirm(false);
                }
              }}
            >
              Confirmar
            </button>
            <button onClick={() => setConfirm(false)}>✕</button>
          </>
        ) : (
          <button onClick={() => setConfirm(true)}>Eliminar</button>
        )}
        {ok && <span className="ok">{ok}</span>}
      </div>
      {error && <div className="err">{error}</div>}
    </div>
  );
}
