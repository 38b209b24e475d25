// Painting on the surface's canvas. Every segment, local, relayed or replayed, goes through
// `paintSegment`, so a late joiner's replay gives the same pixels as live drawing.
import { BACKGROUND, SURFACE_HEIGHT, SURFACE_WIDTH, type Segment } from './surface';

export type Paint2D = Pick<CanvasRenderingContext2D, 'beginPath' | 'moveTo' | 'lineTo' | 'stroke' | 'fillRect'> & {
  strokeStyle: CanvasRenderingContext2D['strokeStyle'];
  fillStyle: CanvasRenderingContext2D['fillStyle'];
  lineWidth: number;
  lineCap: CanvasLineCap;
  lineJoin: CanvasLineJoin;
};

export function clearSurface(ctx: Paint2D): void {
  ctx.fillStyle = BACKGROUND;
  ctx.fillRect(0, 0, SURFACE_WIDTH, SURFACE_HEIGHT);
}

export function paintSegment(ctx: Paint2D, s: Segment): void {
  ctx.strokeStyle = s.color;
  ctx.lineWidth = s.lineWidth;
  ctx.lineCap = 'round';
  ctx.lineJoin = 'round';
  ctx.beginPath();
  ctx.moveTo(s.from.x, s.from.y);
  ctx.lineTo(s.to.x, s.to.y);
  ctx.stroke();
}

/** The canvas's drawing context, or null where there is none (a page without canvas support). */
export function contextOf(canvas: HTMLCanvasElement | null): Paint2D | null {
  try {
    return canvas?.getContext('2d') ?? null;
  } catch {
    return null;
  }
}
