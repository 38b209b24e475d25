// "Escuadrón": every room of the channel as a card on a board scaled to the window, with its
// members, the whisper hold button and the whisper highlights; cards move by their handle and keep
// their place on this computer.
import { useCallback, useRef, useState } from 'react';
import { useShallow } from 'zustand/react/shallow';
import type { Room } from '../../core/api/types';
import type { ModuleContentProps } from '../../core/layout/registry';
import { useLayoutStore } from '../../core/layout/layoutStore';
import { useChannelStore } from '../../community/channels/channelStore';
import { useRoomNames } from '../../community/channels/rooms';
import { useUserNoteStore } from '../../core/people/userNoteStore';
import { MemberChip } from '../MemberChip';
import { VolumePopover } from '../VolumePopover';
import { joinFromList } from '../room-membership';
import { useVoiceStore } from '../voiceStore';
import { useIncomingWhisperStore } from '../whisper/incoming';
import { BoardScope, type BoardChannel } from './BoardScope';
import { channelRooms, displayName, roomsInOrder } from './board-rooms';
import { movedBeyondThreshold, trackPointer } from './drag';
import { BOARD_H, BOARD_W, boardScale, CARD_W, cardPosition, keepOnBoard } from './squadron-geometry';
import { GridWhisperButton } from './GridWhisperButton';
import { useCrew } from './use-crew';
import { useElementSize } from './use-element-size';
import { cardTint } from './whisper-marks';
import './boards.css';

export function SquadronModule({ module }: ModuleContentProps) {
  return <BoardScope module={module}>{(scope) => <Squadron {...scope} />}</BoardScope>;
}

// Room for a card's members below its position, for the board's height.
const CARD_REACH = 200;

export function Squadron({ channelId }: BoardChannel) {
  const allRooms = useChannelStore((s) => s.rooms);
  const rooms = roomsInOrder(channelRooms(allRooms, channelId));
  const names = useRoomNames();
  const saved = useLayoutStore((s) => s.squadronPositions);
  const notes = useUserNoteStore((s) => s.notes);
  const v = useVoiceStore(useShallow((s) => ({ currentRoomId: s.currentRoomId, whisperTarget: s.whisperTarget, whisperAllActive: s.whisperAllActive, whisperAllRoomIds: s.whisperAllRoomIds })));
  const incoming = useIncomingWhisperStore((s) => s.fromRoomIds);
  const crew = useCrew();
  const viewport = useRef<HTMLDivElement>(null);
  const size = useElementSize(viewport);
  const scale = boardScale(size.width, size.height);
  const [drag, setDrag] = useState<{ roomId: string; x: number; y: number } | null>(null);
  const [menu, setMenu] = useState<{ userId: string; x: number; y: number } | null>(null);
  const closeMenu = useCallback(() => setMenu(null), []);

  if (rooms.length === 0) return <div className="board-empty muted">No hay salas en este canal</div>;

  const at = (room: Room, i: number) => (drag && drag.roomId === room.id ? { x: drag.x, y: drag.y } : cardPosition(saved, channelId, room.id, i));
  const height = Math.max(BOARD_H, ...rooms.map((r, i) => at(r, i).y + CARD_REACH));

  const beginDrag = (room: Room, i: number, e: React.PointerEvent) => {
    if (e.button !== 0) return;
    e.preventDefault();
    e.stopPropagation();
    const start = at(room, i);
    const moved = (dx: number, dy: number) => keepOnBoard(start.x + dx / scale, start.y + dy / scale);
    trackPointer(
      e,
      (dx, dy) => movedBeyondThreshold(dx, dy) && setDrag({ roomId: room.id, ...moved(dx, dy) }),
      (dx, dy) => {
        setDrag(null);
        if (movedBeyondThreshold(dx, dy)) useLayoutStore.getState().setSquadronPosition(channelId, room.id, moved(dx, dy));
      },
    );
  };

  return (
    <div ref={viewport} className="squad-viewport">
      <div style={{ width: BOARD_W * scale, height: height * scale, position: 'relative' }}>
        <div className="squad-board" style={{ width: BOARD_W, height, transform: `scale(${scale})` }}>
          {rooms.map((room, i) => {
            const p = at(room, i);
            const isCurrent = room.id === v.currentRoomId;
            const tint = cardTint(room.id, v.currentRoomId, v, incoming);
            const icon = isCurrent ? '★' : room.is_command ? '⚓' : room.parent_id ? '·' : '◆';
            const members = crew(room.id);
            return (
              <div
                key={room.id}
                className={`squad-card${isCurrent ? ' current' : ''}${tint ? ` tint-${tint}` : ''}${room.parent_id ? ' child' : ''}`}
                data-room-card={room.id}
                style={{ left: p.x, top: p.y, width: CARD_W }}
              >
                <div className="squad-card-head">
                  <span className="squad-handle" title="Arrastrar tarjeta" onPointerDown={(e) => beginDrag(room, i, e)}>
                    ⠿
                  </span>
                  <span>{icon}</span>
                  <button className="ghost squad-name" onClick={() => !isCurrent && joinFromList(room.id)}>
                    {displayName(names, room)}
                  </button>
                  {members.length > 0 && <span className="count">{members.length}</span>}
                  {v.currentRoomId && !isCurrent && <GridWhisperButton roomId={room.id} />}
                </div>
                {members.length > 0 && (
                  <div className="chips">
                    {members.map((m) => (
                      <MemberChip
                        key={m.key}
                        name={m.name}
                        avatarUrl={m.avatarUrl}
                        status={m.status}
                        speaking={m.speaking}
                        muted={m.muted}
                        deafened={m.deafened}
                        self={m.self}
                        note={m.userId ? notes[m.userId] : undefined}
                        onContextMenu={
                          m.userId
                            ? (e) => {
                                e.preventDefault();
                                e.stopPropagation();
                                setMenu({ userId: m.userId!, x: e.clientX, y: e.clientY });
                              }
                            : undefined
                        }
                      />
                    ))}
                  </div>
                )}
              </div>
            );
          })}
        </div>
      </div>
      {menu && <VolumePopover key={menu.userId} userId={menu.userId} x={menu.x} y={menu.y} place="grid" onClose={closeMenu} />}
    </div>
  );
}
