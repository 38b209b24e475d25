import { useCallback, useEffect, useRef, useState } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { useChannelStore } from '../community/channels/channelStore';
import { usePictureCache } from '../core/people/pictureCache';
import { orderRooms, useCollapseStore, useRoomNames } from '../community/channels/rooms';
import { useVoiceStore } from './voiceStore';
import { useAuthStore } from '../core/stores/authStore';
import { usePageStore } from '../core/stores/pageStore';
import { emitDisconnectUser, emitMoveUser, joinFromList } from './room-membership';
import { Avatar } from '../core/ui/avatar';
import { VolumePopover } from './VolumePopover';
import { useUserNoteStore } from '../core/people/userNoteStore';
import { useOwnStatusStore } from '../core/people/ownStatus';
import type { Channel } from '../core/api/types';
import { useConnectionStore } from '../core/realtime/connection';
import { FleetWhisperButton, isWhisperHighlighted, RoomWhisperButton } from './whisper/WhisperButtons';
import { otherRoomIds } from './whisper/resolve';
import { HeadphonesOffIcon, MicOffIcon } from './icons';
import { RoomChatButton } from '../community/chat/RoomChatButton';
import { mayManageIn, mayModerateVoiceIn } from '../core/api/permissions';

const STATUS_COLOURS: Record<string, string> = { online: '#34d399', afk: '#fbbf24', dnd: '#ef4444', invisible: '#71717a', offline: '#52525b' };
const STATUS_LABELS: Record<string, string> = { afk: 'Ausente', dnd: 'No molestar', invisible: 'Invisible', offline: 'Desconectado' };

/** Rooms are made in the channel settings; the empty list leads there whoever may make them. */
export function mayManageRooms(channel: Channel | undefined): boolean {
  return mayManageIn(channel, 'manage_rooms');
}

export function canModerate(channel: Channel | undefined): boolean {
  return mayModerateVoiceIn(channel);
}

interface ChipProps {
  name: string;
  avatarUrl: string | null;
  status?: string;
  speaking?: boolean;
  muted?: boolean;
  deafened?: boolean;
  self?: boolean;
  draggable?: boolean;
  dragging?: boolean;
  onPointerDown?: (e: React.PointerEvent) => void;
  onContextMenu?: (e: React.MouseEvent) => void;
  note?: string;
}

export function chipTooltip(name: string, status: string | undefined, note: string | undefined, self: boolean, draggable: boolean): string {
  let tooltip = name;
  if (status && status !== 'online') tooltip += ` · ${STATUS_LABELS[status] ?? status}`;
  if (note) tooltip += `\n📝 ${note}`;
  if (!self) tooltip += ' — clic derecho para volumen';
  if (draggable) tooltip += '\nArrastra a otra sala para mover';
  return tooltip;
}

export function MemberChip({ name, avatarUrl, status, speaking, muted, deafened, self, draggable, dragging, onPointerDown, onContextMenu, note }: ChipProps) {
  const tooltip = chipTooltip(name, status, note, !!self, !!draggable);
  return (
    <span
      className={`chip${speaking ? ' speaking' : ''}${dragging ? ' dragging' : ''}`}
      title={tooltip}
      data-chip={name}
      onPointerDown={onPointerDown}
      onContextMenu={onContextMenu}
    >
      <Avatar name={name} url={avatarUrl} size={26} />
      {status && <span className="status-dot" data-chip-status={status} style={{ background: STATUS_COLOURS[status] ?? '#71717a' }} />}
      {/* Cut by the room the row leaves, not by a count of characters; the tooltip has it whole. */}
      <span className="chip-name">{name}</span>
      {muted && (
        <span className="chip-mark" role="img" aria-label="Silenciado" title="Silenciado" data-chip-mark="muted">
          <MicOffIcon size={14} />
        </span>
      )}
      {deafened && (
        <span className="chip-mark" role="img" aria-label="Ensordecido" title="Ensordecido" data-chip-mark="deafened">
          <HeadphonesOffIcon size={14} />
        </span>
      )}
    </span>
  );
}

interface Drag {
  userId: string;
  username: string;
  startX: number;
  startY: number;
  active: boolean;
  x: number;
  y: number;
  target: string | null;
}

export function RoomList() {
  const { rooms, selectedChannelId, channels, channelsStatus } = useChannelStore();
  const channel = channels.find((c) => c.id === selectedChannelId);
  const { currentRoomId, occupants } = useVoiceStore();
  // Nothing said now reaches anyone while the service cannot be reached.
  const connectionDown = useConnectionStore((s) => s.state === 'down');
  const localSpeaking = useVoiceStore((s) => s.localSpeaking) && !connectionDown;
  const hardMuted = useVoiceStore((s) => s.hardMuted);
  const deafened = useVoiceStore((s) => s.deafened);
  const notes = useUserNoteStore((s) => s.notes);
  const user = useAuthStore((s) => s.user);
  const ownStatus = useOwnStatusStore((s) => s.status);
  const pictures = usePictureCache((s) => s.pictures);
  const { collapsed, toggle } = useCollapseStore();
  const names = useRoomNames();
  const [drag, setDrag] = useState<Drag | null>(null);
  const dragRef = useRef<Drag | null>(null);
  const [menu, setMenu] = useState<{ userId: string; x: number; y: number } | null>(null);
  const moderator = canModerate(channel);

  const channelRooms = rooms.filter((r) => r.channel_id === selectedChannelId);
  const rows = orderRooms(channelRooms, collapsed);
  const display = (id: string, name: string) => names[id] ?? name;
  const whisper = useVoiceStore(useShallow((s) => ({ whisperTarget: s.whisperTarget, whisperAllActive: s.whisperAllActive, whisperAllRoomIds: s.whisperAllRoomIds, whisperNotification: s.whisperNotification })));
  const others = otherRoomIds(channelRooms, selectedChannelId, currentRoomId);

  // Drag to move: only begins after 5 px; the room row under the pointer is the target.
  useEffect(() => {
    if (!drag) return;
    const move = (e: PointerEvent) => {
      const d = dragRef.current;
      if (!d) return;
      const active = d.active || Math.hypot(e.clientX - d.startX, e.clientY - d.startY) >= 5;
      const el = active ? (document.elementFromPoint(e.clientX, e.clientY) as HTMLElement | null) : null;
      const rowId = el?.closest<HTMLElement>('[data-room-id]')?.dataset.roomId ?? null;
      const next = { ...d, active, x: e.clientX, y: e.clientY, target: rowId && rowId !== currentRoomId ? rowId : null };
      dragRef.current = next;
      setDrag(next);
    };
    const up = () => {
      const d = dragRef.current;
      if (d?.active && d.target && currentRoomId) emitMoveUser(d.userId, currentRoomId, d.target);
      dragRef.current = null;
      setDrag(null);
    };
    document.addEventListener('pointermove', move);
    document.addEventListener('pointerup', up);
    return () => {
      document.removeEventListener('pointermove', move);
      document.removeEventListener('pointerup', up);
    };
  }, [drag !== null, currentRoomId]); // eslint-disable-line react-hooks/exhaustive-deps

  const closeMenu = useCallback(() => setMenu(null), []);

  if (channelRooms.length === 0)
    return (
      <div className="rooms muted">
        Sin salas todavía
        {mayManageRooms(channel) && (
          <div style={{ marginTop: 8 }}>
            <button onClick={() => usePageStore.getState().setPage('channel-settings')}>Crear una sala</button>
          </div>
        )}
      </div>
    );

  return (
    <div className="rooms" role="list">
      {currentRoomId && others.length >= 2 && <FleetWhisperButton otherRooms={others} />}
      {rows.map(({ room, isRoot, childCount }) => {
        const isCurrent = room.id === currentRoomId;
        const members = channelsStatus[room.id]?.members ?? [];
        const count = members.length;
        const isCollapsed = !!collapsed[room.id];
        const icon = isCurrent ? '★' : room.is_command ? '⚓' : isRoot ? '◆' : '·';
        const join = () => !isCurrent && joinFromList(room.id);
        return (
          <div
            key={room.id}
            role="listitem"
            tabIndex={0}
            data-room-id={room.id}
            data-room-name={display(room.id, room.name)}
            className={`room-row${isCurrent ? ' current' : ''}${isRoot ? '' : ' child'}${drag?.active && drag.target === room.id ? ' drop' : ''}${isWhisperHighlighted(room.id, whisper) ? ' whisper-target' : ''}`}
            onClick={join}
            onKeyDown={(e) => {
              if (e.target === e.currentTarget && (e.key === 'Enter' || e.key === ' ')) {
                e.preventDefault();
                join();
              }
            }}
          >
            <div className="room-head">
              {isRoot && childCount > 0 ? (
                <button
                  className="ghost"
                  style={{ padding: 0, width: 16 }}
                  title={isCollapsed ? `Desplegar (${childCount} puestos)` : 'Plegar'}
                  onClick={(e) => {
                    e.stopPropagation();
                    toggle(room.id);
                  }}
                >
                  {isCollapsed ? '▶' : '▼'}
                </button>
              ) : (
                <span style={{ width: 16 }} />
              )}
              <span>{icon}</span>
              <span className="name">
                {display(room.id, room.name)}
                {isRoot && isCollapsed && childCount > 0 ? ` · ${childCount}` : ''}
              </span>
              {count > 0 && <span className="count" data-count>{count}</span>}
              {currentRoomId && !isCurrent && <RoomWhisperButton roomId={room.id} />}
              {isRoot && selectedChannelId && <RoomChatButton channelId={selectedChannelId} roomId={room.id} roomName={display(room.id, room.name)} />}
            </div>
            {isCurrent && user && (
              <div className="chips">
                <MemberChip name={user.username} avatarUrl={user.avatarUrl} status={ownStatus} self speaking={localSpeaking} muted={hardMuted} deafened={deafened} />
                {Object.values(occupants).map((o) => (
                  <MemberChip
                    key={o.userId}
                    name={o.username}
                    avatarUrl={o.avatarUrl ?? pictures[o.username] ?? null}
                    status={o.status}
                    speaking={o.speaking}
                    muted={o.muted}
                    deafened={o.deafened}
                    note={notes[o.userId]}
                    draggable={moderator}
                    dragging={drag?.active && drag.userId === o.userId}
                    onPointerDown={(e) => {
                      if (!moderator || e.button !== 0) return;
                      e.stopPropagation();
                      const d = { userId: o.userId, username: o.username, startX: e.clientX, startY: e.clientY, active: false, x: e.clientX, y: e.clientY, target: null };
                      dragRef.current = d;
                      setDrag(d);
                    }}
                    onContextMenu={(e) => {
                      e.preventDefault();
                      e.stopPropagation();
                      setMenu({ userId: o.userId, x: e.clientX, y: e.clientY });
                    }}
                  />
                ))}
              </div>
            )}
            {!isCurrent && members.length > 0 && (
              <div className="chips">
                {members.map((m) => (
                  <MemberChip
                    key={m.username}
                    name={m.username}
                    avatarUrl={m.avatarUrl || pictures[m.username] || null}
                    status={m.status}
                    muted={m.muted}
                    deafened={m.deafened}
                  />
                ))}
              </div>
            )}
          </div>
        );
      })}
      {drag?.active && (
        <div className="drag-label" style={{ left: drag.x + 12, top: drag.y + 12 }}>
          ↪ {drag.username}
        </div>
      )}
      {menu && (
        <VolumePopover
          key={menu.userId}
          userId={menu.userId}
          x={menu.x}
          y={menu.y}
          place="tree"
          onClose={closeMenu}
          onDisconnect={moderator && currentRoomId ? () => emitDisconnectUser(currentRoomId, menu.userId) : undefined}
        />
      )}
    </div>
  );
}
