import { useState } from 'react';
import type { Channel } from '../../../core/api/types';

export function InviteSection({ channel }: { channel: Channel }) {
  const [copied, setCopied] = useState(false);
  return (
    <div className="card">
      <h3>Código de invitación</h3>
      <p className="muted">Compartí este código para que otros puedan unirse al canal.</p>
      <div className="row">
        <code data-invite-code>{channel.invite_code}</code>
        <button
          onClick={() => {
            void navigator.clipboard?.writeText(channel.invite_code).catch(() => {});
            setCopied(true);
            setTimeout(() => setCopied(false), 2000);
          }}
        >
          {copied ? '✓ Copiado' : 'Copiar'}
        </button>
      </div>
    </div>
  );
}
