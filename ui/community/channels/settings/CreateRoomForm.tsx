import { useState } from 'react';
import { useChannelStore } from '../channelStore';
import type { Room } from '../../../core/api/types';
import { errorText } from './feedback';

/** Creates a root room, or a child of `parent`. */
export function CreateRoomForm({ channelId, parent }: { channelId: string; parent: Room | null }) {
  const [name, setName] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const submit = async () => {
    const n = name.trim();
    if (!n || busy) return;
    setBusy(true);
    setError('');
    try {
      await useChannelStore.getState().createRoom(channelId, n, parent?.id ?? null);
      setName('');
    } catch (e) {
      setError(errorText(e, 'Error al crear sala'));
    } finally {
      setBusy(false);
    }
  };
  return (
    <div style={{ marginLeft: parent ? 24 : 0 }}>
      <div className="row">
        <input
          style={{ flex: 1 }}
          placeholder={parent ? `+ puesto en ${parent.name} (Bridge, Engineering…)` : 'Nueva sala raíz (ej: Carrack, Fleet Command…)'}
          value={name}
          onChange={(e) => setName(e.target.value)}
          onKeyDown={(e) => e.key === 'Enter' && submit()}
        />
        <button onClick={submit} disabled={busy || !name.trim()}>
          {busy ? '…' : 'Crear'}
        </button>
      </div>
      {error && <div className="err">{error}</div>}
    </div>
  );
}
