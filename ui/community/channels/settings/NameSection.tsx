import { useState } from 'react';
import { useChannelStore } from '../channelStore';
import type { Channel } from '../../../core/api/types';
import { errorText, useFlash } from './feedback';

export function NameSection({ channel, name, setName }: { channel: Channel; name: string; setName(n: string): void }) {
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState('');
  const [ok, flash] = useFlash();
  const valid = name.trim().length >= 1 && name.trim().length <= 64;
  return (
    <div className="card">
      <h3>Nombre del canal</h3>
      <div className="row">
        <input aria-label="Nombre del canal" value={name} maxLength={64} onChange={(e) => setName(e.target.value)} style={{ flex: 1 }} />
        <button
          disabled={!valid || saving}
          onClick={async () => {
            setSaving(true);
            setError('');
            try {
              await useChannelStore.getState().saveChannel(channel.id, { name: name.trim() });
              flash('Nombre actualizado', 2500);
            } catch (e) {
              setError(errorText(e, 'Error al renombrar'));
            } finally {
              setSaving(false);
            }
          }}
        >
          {saving ? '…' : 'Guardar'}
        </button>
        {ok && <span className="ok">{ok}</span>}
      </div>
      {error && <div className="err">{error}</div>}
    </div>
  );
}
