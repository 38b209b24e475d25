// Test helpers for the boards: a canvas context that writes down what it paints, pointer events,
// and document records.
import { act } from 'react';
import { vi } from 'vitest';
import type { DocumentRecord } from './documents/documentStore';

/** What a canvas was asked to paint, one line per operation. */
export interface PaintLog {
  ops: string[];
}

function recordingContext(log: PaintLog) {
  let path: string[] = [];
  const ctx = {
    strokeStyle: '',
    fillStyle: '',
    lineWidth: 1,
    lineCap: 'butt',
    lineJoin: 'miter',
    beginPath: () => {
      path = [];
    },
    moveTo: (x: number, y: number) => path.push(`${x},${y}`),
    lineTo: (x: number, y: number) => path.push(`${x},${y}`),
    stroke: () => log.ops.push(`line ${path.join('→')} ${ctx.strokeStyle} ${ctx.lineWidth} ${ctx.lineCap}/${ctx.lineJoin}`),
    fillRect: (x: number, y: number, w: number, h: number) => log.ops.push(`fill ${x},${y},${w},${h} ${ctx.fillStyle}`),
  };
  return ctx;
}

/**
 * Every canvas gets a recording 2D context and is shown at `rect` on the screen; returns the log
 * shared by all canvases.
 */
export function stubCanvas(rect: { left: number; top: number; width: number; height: number }): PaintLog {
  const log: PaintLog = { ops: [] };
  const contexts = new WeakMap<HTMLCanvasElement, ReturnType<typeof recordingContext>>();
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation(function (this: HTMLCanvasElement) {
    let ctx = contexts.get(this);
    if (!ctx) contexts.set(this, (ctx = recordingContext(log)));
    return ctx as never;
  });
  vi.spyOn(HTMLCanvasElement.prototype, 'getBoundingClientRect').mockReturnValue({
    ...rect, x: rect.left, y: rect.top, right: rect.left + rect.width, bottom: rect.top + rect.height, toJSON: () => rect,
  });
  return log;
}

/**
 * A pointer event as the browser would fire it at `el`. Leaving goes as "pointerout" to nowhere,
 * which is how React learns that the pointer left.
 */
export function pointer(el: Element, type: 'pointerdown' | 'pointermove' | 'pointerup' | 'pointerleave', clientX: number, clientY: number, button = 0): void {
  const Ctor = typeof PointerEvent === 'function' ? PointerEvent : MouseEvent;
  const name = type === 'pointerleave' ? 'pointerout' : type;
  act(() => void el.dispatchEvent(new Ctor(name, { bubbles: true, cancelable: true, clientX, clientY, button, relatedTarget: null })));
}

export const doc = (id: string, over: Partial<DocumentRecord> = {}): DocumentRecord => ({
  id,
  filename: `${id.padEnd(32, '0')}.pdf`,
  original_name: `${id}.pdf`,
  mime_type: 'application/pdf',
  uploaded_by: 'ana',
  ...over,
});
