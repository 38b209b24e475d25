// "Compañeros del canal": the selected channel's members with their status, those in voice first.
import { useEffect, useRef, useState } from 'react';
import { useChannelStore } from '../channels/channelStore';
import { useAuthStore } from '../../core/stores/authStore';
import { useLayoutStore } from '../../core/layout/layoutStore';
import { useOwnStatusStore } from '../../core/people/ownStatus';
import { pictureSource } from '../../core/ui/pictureSource';
import type { Member } from '../../core/api/types';
import { usePresenceStore } from './presenceStore';
import { STATUSES, type Status } from './status';
import { BAR_MARGIN, fitBarPosition, memberTooltip, nameHue, namesInVoice, orderMembers } from './members';
import { MemberMenu } from './MemberMenu';
import { useBarMembersStore } from './barMembers';

function StatusDot({ status, size = 12, ring = '#18181b' }: { status: Status; size?: number; ring?: string }) {
  const border = Math.max(2, Math.round(size / 5));
  const colour = STATUSES[status].colour;
  const hollow = status === 'offline';
  return (
    <span
      className="member-dot"
      data-status={status}
      title={STATUSES[status].label}
      style={{
        width: size, height: size, border: `${border}px solid ${ring}`, background: hollow ? ring : colour,
        boxShadow: hollow ? `inset 0 0 0 ${Math.max(2, Math.round(size / 3.5))}px ${colour}` : undefined,
      }}
    />
  );
}

function MemberPicture({ name, url }: { name: string; url: string | null }) {
  const hue = nameHue(name);
  const src = pictureSource(url);
  if (src) return <img className="member-pic" src={src} alt="" />;
  return (
    <span className="member-pic" style={{ background: `hsl(${hue} 38% 28%)`, color: `hsl(${hue} 75% 85%)` }}>
      {(name[0] ?? '?').toUpperCase()}
    </span>
  );
}

export function MembersBar() {
  const channelId = useChannelStore((s) => s.selectedChannelId);
  const token = useAuthStore((s) => s.token);
  const { members, loading } = useBarMembersStore();
  const channelsStatus = useChannelStore((s) => s.channelsStatus);
  const self = useAuthStore((s) => s.user?.username ?? null);
  const ownStatus = useOwnStatusStore((s) => s.status);
  const statuses = usePresenceStore((s) => s.statuses);
  const visible = useLayoutStore((s) => s.connectedBarVisible);
  const savedPos = useLayoutStore((s) => s.connectedBarPos);
  const [menu, setMenu] = useState<{ member: Member; x: number; y: number } | null>(null);
  const ref = useRef<HTMLDivElement>(null);

  useEffect(() => {
    void useBarMembersStore.getState().load(channelId, token);
  }, [channelId, token]);

  // After a resize, a position that fell off is dropped and one partly outside is pulled in.
  useEffect(() => {
    const fit = () => {
      const { connectedBarPos, setConnectedBarPos } = useLayoutStore.getState();
      const el = ref.current;
      if (!connectedBarPos || !el) return;
      const next = fitBarPosition(connectedBarPos, { width: el.offsetWidth, height: el.offsetHeight }, { width: window.innerWidth, height: window.innerHeight });
      if (!next || next.x !== connectedBarPos.x || next.y !== connectedBarPos.y) setConnectedBarPos(next);
    };
    window.addEventListener('resize', fit);
    return () => window.removeEventListener('resize', fit);
  }, []);

  if (!channelId || !visible) return null;
  const inVoice = namesInVoice(channelsStatus);
  const list = orderMembers(members, self, inVoice, statuses);
  const voiceCount = list.filter((m) => inVoice.has(m.username)).length;

  const startDrag = (e: React.PointerEvent) => {
    if (e.button !== 0 || !ref.current) return;
    e.preventDefault();
    const rect = ref.current.getBoundingClientRect();
    const dx = e.clientX - rect.left;
    const dy = e.clientY - rect.top;
    const move = (ev: PointerEvent) => {
      const x = Math.max(BAR_MARGIN, Math.min(ev.clientX - dx, window.innerWidth - rect.width - BAR_MARGIN));
      const y = Math.max(BAR_MARGIN, Math.min(ev.clientY - dy, window.innerHeight - rect.height - BAR_MARGIN));
      useLayoutStore.getState().setConnectedBarPos({ x, y });
    };
    const up = () => {
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', up);
    };
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', up);
  };

  return (
    <div ref={ref} className="members-bar" data-members-bar aria-label="Compañeros del canal" style={savedPos ? { left: savedPos.x, top: savedPos.y, right: 'auto' } : undefined}>
      <div
        className="members-count"
        data-members-count
        title={`${voiceCount} en sala · ${list.length} miembros del canal\nArrastrá para mover · Click derecho: restaurar posición`}
        onPointerDown={startDrag}
        onContextMenu={(e) => {
          e.preventDefault();
          useLayoutStore.getState().setConnectedBarPos(null);
        }}
      >
        {`${voiceCount}/${list.length}`}
      </div>
      {loading && list.length === 0 && <div className="muted members-loading">…</div>}
      {list.map((m) => {
        const voice = inVoice.has(m.username);
        const status: Status = m.username === self ? ownStatus : (statuses[m.username] ?? 'offline');
        return (
          <button
            key={m.id}
            className="ghost member"
            data-member={m.username}
            title={memberTooltip(m.username, voice, status)}
            onContextMenu={(e) => {
              e.preventDefault();
              setMenu({ member: m, x: e.clientX, y: e.clientY });
            }}
          >
            <MemberPicture name={m.username} url={m.avatarUrl} />
            {voice && <span className="member-voice" data-in-voice aria-hidden />}
            <StatusDot status={status} />
          </button>
        );
      })}
      <button className="ghost members-hide" title="Ocultar barra" onClick={() => useLayoutStore.getState().setConnectedBarVisible(false)}>
        ×
      </button>
      {menu && <MemberMenu {...menu} self={menu.member.username === self} inVoice={inVoice.has(menu.member.username)} onClose={() => setMenu(null)} />}
    </div>
  );
}
