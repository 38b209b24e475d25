import { useCallback, useState } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { useChannelStore } from '../community/channels/channelStore';
import { usePictureCache } from '../core/people/pictureCache';
import { orderRooms, useCollapseStore, useRoomNames } from '../community/channels/rooms';
import { useVoiceStore } from './voiceStore';
import { useAuthStore } from '../core/stores/authStore';
import { usePageStore } from '../core/stores/pageStore';
import { emitDisconnectUser, emitMoveUser, joinFromList } from './room-membership';
import { VolumePopover } from './VolumePopover';
import { useUserNoteStore } from '../core/people/userNoteStore';
import { useOwnStatusStore } from '../core/people/ownStatus';
import { useConnectionStore } from '../core/realtime/connection';
import { FleetWhisperButton, isWhisperHighlighted, RoomWhisperButton } from './whisper/WhisperButtons';
import { otherRoomIds } from './whisper/resolve';
import { RoomChatButton } from '../community/chat/RoomChatButton';
import { canModerate, mayManageRooms } from './room-permissions';
import { MemberChip } from './MemberChip';
import { useDragToMove } from './use-drag-to-move';

// Tests elsewhere still read the tooltip rule from here.
export { chipTooltip } from './MemberChip';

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
  const [menu, setMenu] = useState<{ userId: string; x: number; y: number } | null>(null);
  const moderator = canModerate(channel);

  const channelRooms = rooms.filter((r) => r.channel_id === selectedChannelId);
  const rows = orderRooms(channelRooms, collapsed);
  const display = (id: string, name: string) => names[id] ?? name;
  const whisper = useVoiceStore(useShallow((s) => ({ whisperTarget: s.whisperTarget, whisperAllActive: s.whisperAllActive, whisperAllRoomIds: s.whisperAllRoomIds, whisperNotification: s.whisperNotification })));
  const others = otherRoomIds(channelRooms, selectedChannelId, currentRoomId);
  const { drag, begin: beginDrag } = useDragToMove(currentRoomId, emitMoveUser);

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
                      beginDrag(o.userId, o.username, e);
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
