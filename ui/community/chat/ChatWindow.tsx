import { useMemo, useState } from 'react';
import { useChannelStore } from '../channels/channelStore';
import { useAuthStore } from '../../core/stores/authStore';
import { useSettingsStore } from '../../core/stores/settingsStore';
import { pictureSource } from '../../core/ui/pictureSource';
import type { Channel } from '../../core/api/types';
import type { ModuleContentProps } from '../../core/layout/registry';
import { EMPTY_UNSENT, MAX_MESSAGE_LENGTH, messageTime, readScope, scopeKey, typingText, useChatStore, useTypingStore, type ChatMessage, type ChatTarget, type UnsentMessage } from './chatStore';
import { mayManageIn } from '../../core/api/permissions';
import { useChatJoin } from './use-chat-join';
import { useChatScroll } from './use-chat-scroll';
import { useChatSend } from './use-chat-send';

export { DELETE_FAILED_TEXT, TIMEOUT_TEXT } from './use-chat-send';
export const UNSENT_TEXT = 'No enviado';

/** Deleting others' messages: the owner, an admin or a role allowed to manage messages. */
export function mayManageMessages(channel: Channel | undefined): boolean {
  return mayManageIn(channel, 'manage_messages');
}

function Picture({ name, url, size }: { name: string; url: string | null; size: number }) {
  const [failed, setFailed] = useState(false);
  const style = { width: size, height: size, borderRadius: '50%', flex: 'none' as const };
  const src = pictureSource(url);
  if (src && !failed) return <img className="chat-pic" src={src} alt="" style={{ ...style, objectFit: 'cover' }} onError={() => setFailed(true)} />;
  return (
    <span className="chat-pic chat-initial" aria-hidden style={{ ...style, fontSize: size * 0.45 }}>
      {(name[0] ?? '?').toUpperCase()}
    </span>
  );
}

function Message({ m, own, canDelete, onDelete }: { m: ChatMessage; own: boolean; canDelete: boolean; onDelete(m: ChatMessage): void }) {
  const { chatFontSize, chatDensity, chatShowAvatars, chatTimeMode } = useSettingsStore();
  const [hover, setHover] = useState(false);
  const showTime = chatTimeMode === 'always' || (chatTimeMode === 'hover' && hover);
  return (
    <div
      className={`chat-msg ${chatDensity}`}
      data-chat-message={m.id}
      onMouseEnter={() => setHover(true)}
      onMouseLeave={() => setHover(false)}
      style={{ fontSize: chatFontSize }}
    >
      {chatShowAvatars && <Picture name={m.username} url={m.avatarUrl} size={chatDensity === 'compact' ? 24 : 32} />}
      <div className="chat-msg-body">
        <div className="chat-msg-head">
          <span className={`chat-name${own ? ' own' : ''}`}>{m.username}</span>
          {showTime && <span className="chat-time">{messageTime(m.createdAt)}</span>}
          {canDelete && (
            <button className="ghost chat-delete" title="Eliminar mensaje" aria-label="Eliminar mensaje" onClick={() => onDelete(m)}>
              ✕
            </button>
          )}
        </div>
        <div className="chat-text">{m.content}</div>
      </div>
    </div>
  );
}

/** A message the service never took, with its text, a retry and a discard. */
function Unsent({ u, target }: { u: UnsentMessage; target: ChatTarget }) {
  const chat = useChatStore.getState;
  return (
    <div className="chat-msg chat-unsent" data-chat-unsent={u.localId}>
      <div className="chat-msg-body">
        <div className="chat-text">{u.content}</div>
        <div className="chat-unsent-state" role="status">
          <span className="chat-unsent-mark">{u.sending ? 'Enviando...' : u.error ? `${UNSENT_TEXT}: ${u.error}` : UNSENT_TEXT}</span>
          <button className="ghost" disabled={u.sending} onClick={() => void chat().retryUnsent(target, u.localId)}>
            Reintentar
          </button>
          <button className="ghost" disabled={u.sending} onClick={() => chat().discardUnsent(target, u.localId)}>
            Descartar
          </button>
        </div>
      </div>
    </div>
  );
}

export interface ChatWindowProps {
  channelId: string;
  roomId: string | null;
  /** The room's name as shown when the window was opened. */
  roomName?: string;
}

export function ChatWindow({ channelId, roomId, roomName }: ChatWindowProps) {
  const target = useMemo<ChatTarget>(() => ({ channelId, roomId }), [channelId, roomId]);
  const scope = scopeKey(channelId, roomId);
  const state = useChatStore((s) => readScope(s.scopes, scope));
  const unsent = useChatStore((s) => s.unsent[scope] ?? EMPTY_UNSENT);
  const typingEntries = useTypingStore((s) => s.typing[scope]);
  const me = useAuthStore((s) => s.user);
  const channel = useChannelStore((s) => s.channels.find((c) => c.id === channelId));
  const manager = mayManageMessages(channel);

  // The input's hook first: closing stops the typing notice before the scope is left.
  const compose = useChatSend(target);
  useChatJoin(target);
  const scroll = useChatScroll({ newest: state.messages.at(-1)?.id, oldest: state.messages[0]?.id, loading: state.loading });
  const others = (typingEntries ?? []).filter((e) => e.userId !== me?.id);
  const { text, sending, error, send } = compose;
  const unseen = scroll.unseen;

  const loadOlder = () => {
    scroll.holdPlace();
    useChatStore.getState().loadOlder(target);
  };

  return (
    <div className="chat-window" data-chat-scope={scope}>
      <div className="chat-header">
        <div className="chat-kicker">{roomId ? '💬 Chat de sala' : '# Chat del canal'}</div>
        <div className="chat-title">{roomId ? roomName : channel?.name}</div>
        <div className="chat-subtitle muted">{roomId ? `Chat · ${channel?.name ?? ''}` : 'Chat del canal'}</div>
      </div>
      <div className="chat-list" ref={scroll.listRef} onScroll={scroll.onScroll} data-chat-list>
        {state.hasMore && (
          <button className="chat-older" disabled={state.loading} onClick={loadOlder}>
            {state.loading ? 'Cargando...' : 'Cargar mensajes anteriores'}
          </button>
        )}
        {!state.loadedOnce && state.loading && <div className="muted chat-empty">Cargando...</div>}
        {state.loadedOnce && state.messages.length === 0 && <div className="muted chat-empty">Todavía no hay mensajes. Sé el primero.</div>}
        {state.messages.map((m) => (
          <Message key={m.id} m={m} own={m.userId === me?.id} canDelete={m.userId === me?.id || manager} onDelete={compose.remove} />
        ))}
        {unsent.map((u) => (
          <Unsent key={u.localId} u={u} target={target} />
        ))}
      </div>
      {unseen > 0 && (
        <button className="chat-unseen" onClick={scroll.toBottom}>
          ↓ {unseen}
          {unseen === 1 ? ' nuevo' : ' nuevos'}
        </button>
      )}
      <div className="chat-typing muted" data-chat-typing aria-live="polite">
        {typingText(others)}
      </div>
      <form
        className="chat-form"
        onSubmit={(e) => {
          e.preventDefault();
          void send();
        }}
      >
        <textarea
          className="chat-input"
          placeholder="Escribe un mensaje..."
          maxLength={MAX_MESSAGE_LENGTH}
          rows={1}
          value={text}
          onChange={(e) => compose.change(e.target.value)}
          onBlur={compose.blur}
          onKeyDown={(e) => {
            if (e.key === 'Enter' && !e.shiftKey && !e.nativeEvent.isComposing) {
              e.preventDefault();
              void send();
            }
          }}
        />
        <button type="submit" disabled={sending || !text.trim()}>
          {sending ? '...' : 'Enviar'}
        </button>
      </form>
      {error && (
        <div className="chat-error" role="alert">
          {error}
        </div>
      )}
    </div>
  );
}

export function ChannelChatModule({ module }: ModuleContentProps) {
  if (!module.channelId) return null;
  return <ChatWindow channelId={module.channelId} roomId={null} />;
}

export function RoomChatModule({ module }: ModuleContentProps) {
  if (!module.channelId || !module.roomId) return null;
  return <ChatWindow channelId={module.channelId} roomId={module.roomId} roomName={module.title} />;
}
