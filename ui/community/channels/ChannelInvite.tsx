// The selected channel's invite code at the top of the canvas, for those who may hand it out.
import { useRef, useState } from 'react';
import { useCanvasFixture } from '../../core/layout/useCanvasFixture';
import { useAuthStore } from '../../core/stores/authStore';
import { copyText, selectText } from '../../core/ui/clipboard';
import { useChannelStore } from './channelStore';
import { mayInvite } from './invite';

const BOX: React.CSSProperties = {
  position: 'fixed', left: 104, top: 10, zIndex: 45, display: 'flex', alignItems: 'center', gap: 8, padding: '4px 6px 4px 10px',
  borderRadius: 8, background: 'rgba(24, 24, 27, 0.85)', border: '1px solid #27272a', fontSize: 13,
};

export function ChannelInvite() {
  const channel = useChannelStore((s) => s.channels.find((c) => c.id === s.selectedChannelId));
  const userId = useAuthStore((s) => s.user?.id);
  const [copied, setCopied] = useState<'no' | 'yes' | 'failed'>('no');
  const code = useRef<HTMLElement>(null);
  const fixture = useCanvasFixture('channel-invite');
  if (!channel || !mayInvite(channel, userId)) return null;
  const copy = async () => {
    if (await copyText(channel.invite_code)) {
      setCopied('yes');
      setTimeout(() => setCopied('no'), 1800);
    } else {
      // Left selected, ready for Ctrl+C.
      setCopied('failed');
      selectText(code.current);
    }
  };
  return (
    <div ref={fixture} data-channel-invite style={BOX} title="Compartí este código para que otros puedan unirse al canal.">
      <b>Invitar</b>
      <code ref={code} data-channel-invite-code style={{ userSelect: 'all', color: '#e4e4e7' }}>
        {channel.invite_code}
      </code>
      <button className="ghost" onClick={() => void copy()} title="Copiar código de invitación al portapapeles">
        {copied === 'yes' ? '✓ Copiado' : 'Copiar'}
      </button>
      {copied === 'failed' && <span className="err">No se pudo copiar: seleccioná el código y usá Ctrl+C.</span>}
    </div>
  );
}
