import { useRef, useState } from 'react';
import { copyText, selectText } from '../../../core/ui/clipboard';
import type { Channel } from '../../../core/api/types';

export function InviteSection({ channel }: { channel: Channel }) {
  const [copied, setCopied] = useState<'no' | 'yes' | 'failed'>('no');
  const code = useRef<HTMLElement>(null);
  return (
    <div className="card">
      <h3>Código de invitación</h3>
      <p className="muted">Compartí este código para que otros puedan unirse al canal.</p>
      <div className="row">
        <code ref={code} data-invite-code>{channel.invite_code}</code>
        <button
          onClick={async () => {
            if (await copyText(channel.invite_code)) {
              setCopied('yes');
              setTimeout(() => setCopied('no'), 2000);
            } else {
              setCopied('failed');
              selectText(code.current);
            }
          }}
        >
          {copied === 'yes' ? '✓ Copiado' : 'Copiar'}
        </button>
      </div>
      {copied === 'failed' && <div className="err">No se pudo copiar: el código está seleccionado, cópialo con Ctrl+C.</div>}
    </div>
  );
}
