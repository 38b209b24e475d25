// Dragging a member's chip onto another room row to move them there.
import { useEffect, useRef, useState } from 'react';

export interface Drag {
  userId: string;
  username: string;
  startX: number;
  startY: number;
  /** Past the 5 px that tell a drag from a click. */
  active: boolean;
  x: number;
  y: number;
  /** The room row under the pointer, unless it is the room the member is in. */
  target: string | null;
}

const START_PX = 5;

/**
 * The drag under way, if any, and how to begin one from a chip's pointerdown. Dropped on a room
 * other than `currentRoomId`, `onMove(userId, from, to)` is called.
 */
export function useDragToMove(currentRoomId: string | null, onMove: (userId: string, from: string, to: string) => void) {
  const [drag, setDrag] = useState<Drag | null>(null);
  const dragRef = useRef<Drag | null>(null);
  const move = useRef(onMove);
  move.current = onMove;

  useEffect(() => {
    if (!drag) return;
    const pointerMove = (e: PointerEvent) => {
      const d = dragRef.current;
      if (!d) return;
      const active = d.active || Math.hypot(e.clientX - d.startX, e.clientY - d.startY) >= START_PX;
      const el = active ? (document.elementFromPoint(e.clientX, e.clientY) as HTMLElement | null) : null;
      const rowId = el?.closest<HTMLElement>('[data-room-id]')?.dataset.roomId ?? null;
      const next = { ...d, active, x: e.clientX, y: e.clientY, target: rowId && rowId !== currentRoomId ? rowId : null };
      dragRef.current = next;
      setDrag(next);
    };
    const up = () => {
      const d = dragRef.current;
      if (d?.active && d.target && currentRoomId) move.current(d.userId, currentRoomId, d.target);
      dragRef.current = null;
      setDrag(null);
    };
    document.addEventListener('pointermove', pointerMove);
    document.addEventListener('pointerup', up);
    return () => {
      document.removeEventListener('pointermove', pointerMove);
      document.removeEventListener('pointerup', up);
    };
  }, [drag !== null, currentRoomId]); // eslint-disable-line react-hooks/exhaustive-deps

  const begin = (userId: string, username: string, at: { clientX: number; clientY: number }) => {
    const d = { userId, username, startX: at.clientX, startY: at.clientY, active: false, x: at.clientX, y: at.clientY, target: null };
    dragRef.current = d;
    setDrag(d);
  };

  return { drag, begin };
}
