import { useCallback, useRef } from 'react';
import { useLayoutStore } from './layoutStore';

/**
 * A ref for an element fixed over the canvas (an invite box, the voice panel): the layout is told
 * where it stands while it is shown, so that new windows open clear of it. Refs are set in the same
 * commit phase as layout effects, so the place is known to a window opened by a later sibling.
 */
export function useCanvasFixture(id: string): (el: HTMLElement | null) => void {
  const stop = useRef<(() => void) | null>(null);
  return useCallback(
    (el: HTMLElement | null) => {
      stop.current?.();
      stop.current = null;
      if (!el) return;
      const measure = () => {
        const canvas = document.querySelector('.canvas')?.getBoundingClientRect() ?? { left: 0, top: 0 };
        const r = el.getBoundingClientRect();
        useLayoutStore.getState().setFixture(id, { x: r.left - canvas.left, y: r.top - canvas.top, width: r.width, height: r.height });
      };
      measure();
      const ro = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(measure);
      ro?.observe(el);
      window.addEventListener('resize', measure);
      stop.current = () => {
        ro?.disconnect();
        window.removeEventListener('resize', measure);
        useLayoutStore.getState().setFixture(id, null);
      };
    },
    [id],
  );
}
