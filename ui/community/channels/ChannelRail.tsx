import { useEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { useChannelStore } from './channelStore';
import { useRailForm, type RailFormKind } from './railFormStore';
import { useAuthStore } from '../../core/stores/authStore';
import { usePageStore } from '../../core/stores/pageStore';
import { Avatar } from '../../core/ui/avatar';
import { pictureSource } from '../../core/ui/pictureSource';
import type { Channel } from '../../core/api/types';
import { apiErrorText } from '../../core/api/client';
import { copyText, selectText } from '../../core/ui/clipboard';
import { openSettings } from '../../core/settings/sections';
import { STATUS_LOOK, useOwnStatusStore } from '../../core/people/ownStatus';
import { useStatusMenuRequest } from '../../core/people/statusMenuRequest';
import { hasManagerRank } from '../../core/api/permissions';

export const initials = (name: string) => name.slice(0, 2).toUpperCase();

/** Closes on a click outside or Escape; listens only from 50 ms after opening. */
export function useDismiss(open: boolean, ref: React.RefObject<HTMLElement>, close: () => void, delay = 50) {
  useEffect(() => {
    if (!open) return;
    const onDown = (e: MouseEvent) => {
      if (ref.current && !ref.current.contains(e.target as Node)) close();
    };
    const onKey = (e: KeyboardEvent) => e.key === 'Escape' && close();
    const t = setTimeout(() => {
      document.addEventListener('mousedown', onDown);
      document.addEventListener('keydown', onKey);
    }, delay);
    return () => {
      clearTimeout(t);
      document.removeEventListener('mousedown', onDown);
      document.removeEventListener('keydown', onKey);
    };
  }, [open, ref, close, delay]);
}

function ChannelMenu({ channel, x, y, onClose }: { channel: Channel; x: number; y: number; onClose: () => void }) {
  const ref = useRef<HTMLDivElement>(null);
  const user = useAuthStore((s) => s.user);
  const [copied, setCopied] = useState<'no' | 'yes' | 'failed'>('no');
  const code = useRef<HTMLElement>(null);
  useDismiss(true, ref, onClose);
  const mayManage = hasManagerRank(channel, user?.id);
  const left = Math.max(8, Math.min(x, window.innerWidth - 220 - 8));
  const top = Math.max(8, Math.min(y, window.innerHeight - 140));
  return (
    <div ref={ref} className="menu" style={{ left, top, width: 220 }} role="menu">
      <div className="menu-title">{channel.name}</div>
      <button
        title="Copiar código de invitación al portapapeles"
        onClick={async () => {
          if (await copyText(channel.invite_code)) {
            setCopied('yes');
            setTimeout(() => setCopied('no'), 1800);
          } else {
            setCopied('failed');
            // Selected once it is drawn, ready for Ctrl+C.
            setTimeout(() => selectText(code.current), 0);
          }
        }}
      >
        {copied === 'yes' ? '✓ Código copiado' : 'Invitar miembros'}
      </button>
      {copied === 'failed' && (
        <div className="err" style={{ padding: '4px 8px' }}>
          No se pudo copiar. Código: <code ref={code}>{channel.invite_code}</code>
        </div>
      )}
      {mayManage && (
        <button
          onClick={() => {
            void useChannelStore.getState().selectChannel(channel.id);
            usePageStore.getState().setPage('channel-settings');
            onClose();
          }}
        >
          Ajustes del canal
        </button>
      )}
    </div>
  );
}

/** Where the form stands: beside the rail, level with the button that opened it, inside the window. */
export function railFormPosition(anchor: { top: number }, windowHeight: number, formHeight = 170): { left: number; top: number } {
  return { left: 80, top: Math.max(8, Math.min(anchor.top, windowHeight - formHeight - 8)) };
}

function RailForm({ kind, anchor, onClose }: { kind: RailFormKind; anchor: { top: number }; onClose: () => void }) {
  const ref = useRef<HTMLDivElement>(null);
  const [value, setValue] = useState('');
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  useEffect(() => {
    // The button that opened the form toggles it itself; any other click outside closes it.
    const onDown = (e: MouseEvent) => {
      const t = e.target as Element | null;
      if (ref.current?.contains(t as Node) || t?.closest?.('[data-opens-rail-form]')) return;
      onClose();
    };
    const onKey = (e: KeyboardEvent) => e.key === 'Escape' && onClose();
    document.addEventListener('mousedown', onDown);
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('mousedown', onDown);
      document.removeEventListener('keydown', onKey);
    };
  }, [onClose]);
  const submit = async () => {
    const v = value.trim();
    if (!v || busy) return;
    const store = useChannelStore.getState();
    setBusy(true);
    try {
      await (kind === 'create' ? store.createChannel(v) : store.joinChannel(v));
      setValue('');
      onClose();
    } catch (e) {
      setError(apiErrorText(e, kind === 'create' ? 'Error' : 'Codigo invalido'));
    } finally {
      setBusy(false);
    }
  };
  // Drawn over the page, not inside the rail, which would clip it.
  return createPortal(
    <div ref={ref} className="rail-form" role="dialog" aria-label={kind === 'create' ? 'Crear canal' : 'Unirse con código'} style={railFormPosition(anchor, window.innerHeight)}>
      <b>{kind === 'create' ? 'Crear canal' : 'Unirse con código'}</b>
      <input
        autoFocus
        placeholder={kind === 'create' ? 'Nombre del canal' : 'Código de invitación'}
        value={value}
        onChange={(e) => setValue(e.target.value)}
        onKeyDown={(e) => e.key === 'Enter' && submit()}
      />
      <div className="row" style={{ justifyContent: 'flex-end' }}>
        <button onClick={onClose}>Cancelar</button>
        <button className="primary" onClick={submit} disabled={busy}>
          {kind === 'create' ? 'Crear' : 'Unirse'}
        </button>
      </div>
      {error && <div className="err">{error}</div>}
    </div>,
    document.body,
  );
}

/** The open rail form, drawn over the page whether or not the rail is shown. */
export function RailFormHost() {
  const form = useRailForm((s) => s.form);
  const close = useRailForm((s) => s.close);
  return form ? <RailForm key={form.kind} kind={form.kind} anchor={form} onClose={close} /> : null;
}

/** Shown in the empty main view to someone who belongs to no channel yet: the two ways in. */
export function NoChannelActions() {
  const count = useChannelStore((s) => s.channels.length);
  if (count > 0) return null;
  const open = (kind: RailFormKind) => (e: React.MouseEvent<HTMLElement>) =>
    useRailForm.getState().toggle(kind, e.currentTarget.getBoundingClientRect().top);
  return (
    <div data-no-channel style={{ display: 'flex', flexDirection: 'column', alignItems: 'center', gap: 12, marginTop: 8, fontSize: 14, textAlign: 'center', maxWidth: 420 }}>
      <span>Todavía no estás en ningún canal: creá uno o unite con un código de invitación.</span>
      <div className="row">
        <button className="primary" data-opens-rail-form onClick={open('create')}>
          + Crear canal
        </button>
        <button data-opens-rail-form onClick={open('join')}>
          🔗 Unirse con código
        </button>
      </div>
    </div>
  );
}

export function ChannelRail() {
  const { channels, selectedChannelId, channelsStatus } = useChannelStore();
  const user = useAuthStore((s) => s.user);
  const ownStatus = useOwnStatusStore((s) => s.status);
  const [menu, setMenu] = useState<{ channel: Channel; x: number; y: number } | null>(null);
  const toggleForm = (kind: RailFormKind) => (e: React.MouseEvent<HTMLElement>) =>
    useRailForm.getState().toggle(kind, e.currentTarget.getBoundingClientRect().top);

  const busyChannels = new Set(Object.values(channelsStatus).filter((e) => e.members.length > 0).map((e) => e.channelId));

  return (
    <aside className="rail" aria-label="Canales">
      <button className="rail-btn ghost" title="Volver a canales" onClick={() => useChannelStore.getState().clearSelectedChannel()}>
        <img src="/app-icon.png" alt="" />
      </button>
      <div className="rail-sep" />
      {channels.map((c) => {
        const voice = busyChannels.has(c.id);
        return (
          <button
            key={c.id}
            data-channel-id={c.id}
            className={`rail-btn${c.id === selectedChannelId ? ' selected' : ''}`}
            title={voice ? `${c.name}\n● Alguien en voz\nClick derecho: opciones` : `${c.name}\nClick derecho: opciones`}
            onClick={() => void useChannelStore.getState().selectChannel(c.id)}
            onContextMenu={(e) => {
              e.preventDefault();
              setMenu({ channel: c, x: e.clientX, y: e.clientY });
            }}
          >
            {pictureSource(c.image_url) ? <img src={pictureSource(c.image_url)!} alt="" /> : initials(c.name)}
            {voice && <span className="voice-dot" title="Alguien en una sala de voz" />}
          </button>
        );
      })}
      <div className="rail-sep" />
      <button className="rail-btn" title="Ajustes generales" onClick={() => openSettings()}>
        ⚙
      </button>
      <button className="rail-btn" title="Crear canal" data-opens-rail-form onClick={toggleForm('create')}>
        +
      </button>
      <button className="rail-btn" title="Unirse con código" data-opens-rail-form onClick={toggleForm('join')}>
        🔗
      </button>
      <button
        className="rail-btn"
        data-store-button
        title={selectedChannelId ? 'Store de plugins' : 'Store de plugins (elegí un canal)'}
        disabled={!selectedChannelId}
        onClick={() => usePageStore.getState().setPage('store')}
      >
        🧩
      </button>
      <div style={{ flex: 1 }} />
      {user && (
        <button
          className="rail-btn ghost own-picture"
          title="Perfil · Click derecho: cambiar estado"
          data-own-picture
          onClick={() => usePageStore.getState().setPage('profile')}
          onContextMenu={(e) => {
            e.preventDefault();
            useStatusMenuRequest.getState().open({ x: e.clientX, y: e.clientY });
          }}
        >
          <Avatar name={user.username} url={user.avatarUrl} size={44} />
          <span className="own-status-dot" data-own-status={ownStatus} title={STATUS_LOOK[ownStatus].label} style={{ background: STATUS_LOOK[ownStatus].colour }} />
        </button>
      )}
      {menu && <ChannelMenu {...menu} onClose={() => setMenu(null)} />}
    </aside>
  );
}
