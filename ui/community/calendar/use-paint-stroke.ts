// One click-drag over the own line of a day: the first slot chooses adding or removing, every slot
// passed over gets the same, and the stroke ends where the button comes up, on the grid or anywhere
// else (also outside the window, or when the window loses the focus mid-stroke).
import { useCallback, useEffect, useRef, useState } from 'react';
import { paintModeAt, paintSlot, type PaintMode } from './slots';

export interface Stroke {
  day: number;
  mode: PaintMode;
  slots: boolean[];
}

export interface PaintStroke {
  stroke: Stroke | null;
  begin(day: number, slot: number, current: boolean[]): void;
  over(day: number, slot: number): void;
}

export function usePaintStroke(onEnd: (day: number, slots: boolean[]) => void): PaintStroke {
  const [stroke, setStroke] = useState<Stroke | null>(null);
  const current = useRef<Stroke | null>(null);
  const ended = useRef(onEnd);
  ended.current = onEnd;

  const update = (next: Stroke | null) => {
    current.current = next;
    setStroke(next);
  };

  const begin = useCallback((day: number, slot: number, slots: boolean[]) => {
    const mode = paintModeAt(slots, slot);
    update({ day, mode, slots: paintSlot(slots, slot, mode) });
  }, []);

  const over = useCallback((day: number, slot: number) => {
    const s = current.current;
    if (!s || s.day !== day) return;
    const slots = paintSlot(s.slots, slot, s.mode);
    if (slots !== s.slots) update({ ...s, slots });
  }, []);

  const painting = stroke !== null;
  useEffect(() => {
    if (!painting) return;
    const end = () => {
      const s = current.current;
      if (!s) return;
      update(null);
      ended.current(s.day, s.slots);
    };
    window.addEventListener('pointerup', end);
    window.addEventListener('pointercancel', end);
    window.addEventListener('blur', end);
    return () => {
      window.removeEventListener('pointerup', end);
      window.removeEventListener('pointercancel', end);
      window.removeEventListener('blur', end);
    };
  }, [painting]);

  return { stroke, begin, over };
}
