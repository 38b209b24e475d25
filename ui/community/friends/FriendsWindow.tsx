import { useEffect, useRef, useState, type FormEvent } from 'react';
import { Avatar } from '../../core/ui/avatar';
import { confirmInApp } from '../../core/ui/confirm';
import { useDirectMessageStore } from './directMessageStore';
import { shownStatus, useFriendsStore, watchFriends } from './friendsStore';
import { openDirectMessage } from './open';
import { StatusDot } from './StatusDot';

function AddFriendForm() {
  const sendRequest = useFriendsStore((s) => s.sendRequest);
  const [name, setName] = useState('');
  const [result, setResult] = useState<{ ok: boolean; text: string } | null>(null);
  const timer = useRef<number>();
  useEffect(() => () => clearTimeout(timer.current), []);

  async function submit(e: FormEvent) {
    e.preventDefault();
    if (!name.trim()) return;
    clearTimeout(timer.current);
    const error = await sendRequest(name);
    if (error === undefined) {
      setName('');
      setResult({ ok: true, text: 'Solicitud enviada' });
      timer.current = window.setTimeout(() => setResult(null), 2500);
    } else {
      setResult({ ok: false, text: error });
    }
  }

  return (
    <form className="friends-add" onSubmit={submit}>
      <div className="row">
        <input value={name} maxLength={64} placeholder="Añadir por nombre de usuario…" onChange={(e) => setName(e.target.value)} />
        <button type="submit" title="Enviar solicitud">+</button>
      </div>
      {result && <div className={result.ok ? 'ok' : 'err'}>{result.text}</div>}
    </form>
  );
}

export function FriendsWindow() {
  const { friends, incoming, outgoing, loaded, acceptRequest, removeFriend } = useFriendsStore();
  const { conversations, unread } = useDirectMessageStore();
  useEffect(() => watchFriends(), []);

  return (
    <div className="friends">
      <AddFriendForm />

      {incoming.length > 0 && (
        <section data-section="incoming">
          <h4>Solicitudes recibidas</h4>
          {incoming.map((r) => (
            <div key={r.friendshipId} className="friend-row" data-request={r.username}>
              <Avatar name={r.username} url={r.avatarUrl} size={28} />
              <span className="friend-name">{r.username}</span>
              <button onClick={() => void acceptRequest(r.friendshipId)}>Aceptar</button>
              <button onClick={() => void removeFriend(r.id)}>Rechazar</button>
            </div>
          ))}
        </section>
      )}

      <section data-section="friends">
        <h4>Amigos — {friends.length}</h4>
        {!loaded ? (
          <div className="muted">Cargando…</div>
        ) : friends.length === 0 ? (
          <div className="muted">Todavía no tienes amigos agregados. Busca a alguien por su nombre de usuario arriba.</div>
        ) : (
          friends.map((f) => (
            <div key={f.id} className="friend-row" data-friend={f.username}>
              <span className="friend-pic">
                <Avatar name={f.username} url={f.avatarUrl} size={28} />
                <StatusDot status={shownStatus(f)} />
              </span>
              <span className="friend-name">{f.username}</span>
              <button className="friend-dm" title="Mensaje directo" onClick={() => openDirectMessage(f)}>
                DM
                {unread[f.id] ? <span className="badge">{unread[f.id]}</span> : null}
              </button>
              <button
                className="ghost"
                title="Eliminar amigo"
                onClick={async () => {
                  if (await confirmInApp(`¿Eliminar a ${f.username} de tus amigos?`)) await removeFriend(f.id);
                }}
              >
                ✕
              </button>
            </div>
          ))
        )}
      </section>

      {outgoing.length > 0 && (
        <section data-section="outgoing">
          <h4>Solicitudes enviadas</h4>
          {outgoing.map((r) => (
            <div key={r.friendshipId} className="friend-row" data-request={r.username}>
              <Avatar name={r.username} url={r.avatarUrl} size={28} />
              <span className="friend-name">{r.username}</span>
              <button onClick={() => void removeFriend(r.id)}>Cancelar</button>
            </div>
          ))}
        </section>
      )}

      {conversations.length > 0 && (
        <section data-section="conversations">
          <h4>Conversaciones</h4>
          {conversations.map((c) => {
            // An own message to a new peer arrives without the peer's name; a friend's is known.
            const friend = c.username ? undefined : friends.find((f) => f.id === c.peerId);
            const name = c.username || friend?.username || '';
            const picture = c.avatarUrl ?? friend?.avatarUrl;
            return (
              <button
                key={c.peerId}
                className="friend-row conversation"
                data-conversation={c.peerId}
                onClick={() => openDirectMessage({ id: c.peerId, username: name, avatarUrl: picture })}
              >
                <Avatar name={name} url={picture} size={28} />
                <span className="conversation-text">
                  <span className="friend-name">{name}</span>
                  <span className="muted conversation-last">{(c.lastIsMine ? 'Tú: ' : '') + (c.lastContent || '…')}</span>
                </span>
                {unread[c.peerId] ? <span className="conversation-unread">{unread[c.peerId]}</span> : null}
              </button>
            );
          })}
        </section>
      )}
    </div>
  );
}
