import { useEffect, useRef, useState, type FormEvent } from 'react';
import type { ModuleContentProps } from '../../core/layout/registry';
import { useAuthStore } from '../../core/stores/authStore';
import { Avatar } from '../../core/ui/avatar';
import { onSocket } from '../../core/realtime/socket';
import { STATUS_LOOK } from '../../core/people/ownStatus';
import { EMPTY_UNSENT_DMS, useDirectMessageStore, type UnsentDirectMessage } from './directMessageStore';
import { shownStatus, useFriendsStore } from './friendsStore';
import { StatusDot } from './StatusDot';
import type { DirectMessage } from './types';

const timeOf = (iso: string) => new Date(iso).toLocaleTimeString('es-ES', { hour: '2-digit', minute: '2-digit' });

function MessageRow({ message, own }: { message: DirectMessage; own: { id?: string; username?: string; avatarUrl?: string | null } }) {
  const mine = message.fromUserId === own.id;
  const name = mine ? own.username || 'Tú' : message.fromUsername;
  return (
    <div className="dm-message" data-dm-id={message.id}>
      <Avatar name={name} url={mine ? own.avatarUrl : message.fromAvatarUrl} size={28} />
      <div className="dm-body">
        <div className="row" style={{ gap: 6 }}>
          <b className={mine ? 'dm-own-name' : undefined}>{name}</b>
          <span className="muted dm-time">{timeOf(message.createdAt)}</span>
        </div>
        {message.deletedAt ? <i className="muted">mensaje eliminado</i> : <div className="dm-text">{message.content}</div>}
      </div>
    </div>
  );
}

function UnsentRow({ peerId, u }: { peerId: string; u: UnsentDirectMessage }) {
  const dms = useDirectMessageStore.getState;
  return (
    <div className="dm-message dm-unsent" data-dm-unsent={u.localId}>
      <div className="dm-body">
        <div className="dm-text">{u.content}</div>
        <div className="row dm-unsent-state" role="status" style={{ gap: 6 }}>
          <span className="dm-unsent-mark">{u.sending ? 'Enviando...' : u.error ? `No enviado: ${u.error}` : 'No enviado'}</span>
          <button className="ghost" disabled={u.sending} onClick={() => dms().retryUnsent(peerId, u.localId)}>
            Reintentar
          </button>
          <button className="ghost" disabled={u.sending} onClick={() => dms().discardUnsent(peerId, u.localId)}>
            Descartar
          </button>
        </div>
      </div>
    </div>
  );
}

export function DirectMessageWindow({ module }: ModuleContentProps) {
  const peerId = module.peerId ?? module.id.replace(/^dm:/, '');
  const thread = useDirectMessageStore((s) => s.threads[peerId]);
  const unsent = useDirectMessageStore((s) => s.unsent[peerId] ?? EMPTY_UNSENT_DMS);
  const conversationName = useDirectMessageStore((s) => s.conversations.find((c) => c.peerId === peerId)?.username);
  const friend = useFriendsStore((s) => s.friends.find((f) => f.id === peerId));
  const user = useAuthStore((s) => s.user);
  const peerName = module.peerName || friend?.username || conversationName || '';
  const status = friend ? shownStatus(friend) : 'offline';
  const [text, setText] = useState('');
  const listRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    const dms = () => useDirectMessageStore.getState();
    dms().setPeerOpen(peerId, true);
    // A window restored with the layout opens before the connection exists.
    const stop = onSocket(() => {
      if (!dms().threads[peerId]?.loaded) dms().loadHistory(peerId);
      dms().markRead(peerId);
    });
    return () => {
      stop();
      dms().setPeerOpen(peerId, false);
    };
  }, [peerId]);

  const messages = thread?.messages ?? [];
  const newest = messages[messages.length - 1]?.id;
  useEffect(() => {
    const list = listRef.current;
    if (list) list.scrollTop = list.scrollHeight;
  }, [newest]);

  function submit(e: FormEvent) {
    e.preventDefault();
    const content = text.trim();
    if (!content) return;
    useDirectMessageStore.getState().send(peerId, content);
    setText('');
  }

  return (
    <div className="dm" data-dm-peer={peerId}>
      <header className="dm-head">
        <div className="muted dm-kind">Mensaje directo</div>
        <div className="row" style={{ gap: 6 }}>
          <b>{peerName}</b>
          <StatusDot status={status} size={10} />
          <span className="muted dm-status">{STATUS_LOOK[status].label}</span>
        </div>
      </header>
      <div className="dm-list" ref={listRef}>
        {thread?.hasMore && (
          <button className="dm-older" onClick={() => useDirectMessageStore.getState().loadHistory(peerId, messages[0]?.createdAt)}>
            Cargar anteriores
          </button>
        )}
        {!thread?.loaded ? (
          <div className="muted">Cargando...</div>
        ) : messages.length === 0 ? (
          <div className="muted">Aún no hay mensajes. Di hola 👋</div>
        ) : (
          messages.map((m) => <MessageRow key={m.id} message={m} own={{ id: user?.id, username: user?.username, avatarUrl: user?.avatarUrl }} />)
        )}
        {unsent.map((u) => (
          <UnsentRow key={u.localId} peerId={peerId} u={u} />
        ))}
      </div>
      <form className="dm-input row" onSubmit={submit}>
        <input value={text} maxLength={2000} placeholder={`Mensaje para ${peerName}…`} onChange={(e) => setText(e.target.value)} />
        <button type="submit">Enviar</button>
      </form>
    </div>
  );
}
