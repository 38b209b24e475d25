// Pointer drags on the boards: when a press counts as a move, and the clamping of fractions.
export const DRAG_THRESHOLD_PX = 2;

/** A release counts as a move only beyond 2 pixels on either axis; a shaky click moves nothing. */
export const movedBeyondThreshold = (dx: number, dy: number) => Math.abs(dx) > DRAG_THRESHOLD_PX || Math.abs(dy) > DRAG_THRESHOLD_PX;

export const clamp01 = (v: number) => (Number.isFinite(v) ? Math.min(1, Math.max(0, v)) : 0);

/**
 * Follows one pointer from a press: `move` gets the distance from the press, `end` the final one.
 * Listens on the window so a fast pointer leaving the element keeps the drag.
 */
export function trackPointer(start: { clientX: number; clientY: number }, move: (dx: number, dy: number) => void, end: (dx: number, dy: number) => void): void {
  const x0 = start.clientX;
  const y0 = start.clientY;
  const onMove = (e: PointerEvent) => move(e.clientX - x0, e.clientY - y0);
  const onUp = (e: PointerEvent) => {
    window.removeEventListener('pointermove', onMove);
    window.removeEventListener('pointerup', onUp);
    window.removeEventListener('pointercancel', onUp);
    end(e.clientX - x0, e.clientY - y0);
  };
  window.addEventListener('pointermove', onMove);
  window.addEventListener('pointerup', onUp);
  window.addEventListener('pointercancel', onUp);
}
