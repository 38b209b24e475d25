// The whiteboard window: a 4,000 × 2,800 surface scaled to the window, pen and eraser, colours and
// widths. The channel board shares every stroke, its cursor and "Limpiar" through the service;
// the personal board (no channel) sends and keeps nothing.
import { useEffect, useLayoutEffect, useMemo, useRef, useState, type PointerEvent as ReactPointerEvent, type RefObject } from 'react';
import type { ModuleContentProps } from '../../../core/layout/registry';
import { nameColour } from '../../../core/ui/avatar';
import { emitToBoard } from '../emit';
import { clearSurface, contextOf, paintSegment } from './paint';
import {
  DEFAULT_COLOUR, DEFAULT_WIDTH, PEN_COLOURS, PEN_WIDTHS, SURFACE_HEIGHT, SURFACE_WIDTH,
  fitSurface, snapPoint, strokeStyle, toSurface, type Point, type RemoteCursor, type Segment, type Tool,
} from './surface';
import { throttle } from './throttle';
import { useWhiteboardScope, type BoardEvents } from './use-whiteboard-scope';

export const CURSOR_INTERVAL_MS = 50;

/** The stage's size in screen pixels, followed while the window is resized. */
function useFittedSize(stage: RefObject<HTMLDivElement | null>) {
  const [size, setSize] = useState({ width: 0, height: 0 });
  useLayoutEffect(() => {
    const el = stage.current;
    if (!el) return;
    const measure = () => setSize(fitSurface(el.clientWidth, el.clientHeight));
    measure();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, [stage]);
  return size;
}

const initial = (name: string) => (name.trim()[0] ?? '?').toUpperCase();

export function Whiteboard({ channelId }: { channelId: string | null }) {
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const stageRef = useRef<HTMLDivElement>(null);
  const last = useRef<Point | null>(null);
  const [tool, setTool] = useState<Tool>('pen');
  const [colour, setColour] = useState<string>(DEFAULT_COLOUR);
  const [width, setWidth] = useState<number>(DEFAULT_WIDTH);
  const [cursors, setCursors] = useState<Record<string, RemoteCursor>>({});
  const size = useFittedSize(stageRef);

  // Stable for the window's life: the scope joins once per channel.
  const events = useMemo<BoardEvents>(() => {
    const paint = (fn: (ctx: NonNullable<ReturnType<typeof contextOf>>) => void) => {
      const ctx = contextOf(canvasRef.current);
      if (ctx) fn(ctx);
    };
    return {
      init(history, list) {
        paint((ctx) => {
          clearSurface(ctx);
          for (const s of history) paintSegment(ctx, s);
        });
        setCursors(Object.fromEntries(list.map((c) => [c.userId, c])));
      },
      draw: (s) => paint((ctx) => paintSegment(ctx, s)),
      cursor: (c) => setCursors((all) => ({ ...all, [c.userId]: c })),
      cursorLeave: (userId) =>
        setCursors((all) => {
          if (!(userId in all)) return all;
          const next = { ...all };
          delete next[userId];
          return next;
        }),
      clear: () => paint(clearSurface),
    };
  }, []);

  // A board opens empty, before the history arrives.
  useLayoutEffect(() => {
    const ctx = contextOf(canvasRef.current);
    if (ctx) clearSurface(ctx);
  }, [channelId]);
  useWhiteboardScope(channelId, events);

  const sendCursor = useMemo(
    () => throttle((p: Point) => channelId && emitToBoard('whiteboard:cursor', { channelId, x: p.x, y: p.y }), CURSOR_INTERVAL_MS),
    [channelId],
  );
  useEffect(() => () => sendCursor.cancel(), [sendCursor]);

  const pointAt = (e: ReactPointerEvent<HTMLCanvasElement>) => {
    const p = toSurface(e.clientX, e.clientY, e.currentTarget.getBoundingClientRect());
    return p && snapPoint(p);
  };
  const onDown = (e: ReactPointerEvent<HTMLCanvasElement>) => {
    if (e.button !== 0) return;
    last.current = pointAt(e);
  };
  const onMove = (e: ReactPointerEvent<HTMLCanvasElement>) => {
    const p = pointAt(e);
    if (!p) return;
    if (channelId) sendCursor(p);
    const from = last.current;
    if (!from) return;
    last.current = p;
    const segment: Segment = { from, to: p, ...strokeStyle(tool, colour, width) };
    const ctx = contextOf(canvasRef.current);
    if (ctx) paintSegment(ctx, segment);
    if (channelId) emitToBoard('whiteboard:draw', { channelId, segment });
  };
  const endStroke = () => {
    last.current = null;
  };
  const clearAll = () => {
    const ctx = contextOf(canvasRef.current);
    if (ctx) clearSurface(ctx);
    if (channelId) emitToBoard('whiteboard:clear', { channelId });
  };

  return (
    <div className="board" data-board={channelId ?? 'personal'}>
      <div className="board-toolbar">
        <div className="board-group" role="group" aria-label="Herramienta">
          <button className={tool === 'pen' ? 'chosen' : ''} aria-pressed={tool === 'pen'} onClick={() => setTool('pen')}>
            Pincel
          </button>
          <button className={tool === 'eraser' ? 'chosen' : ''} aria-pressed={tool === 'eraser'} onClick={() => setTool('eraser')}>
            Borrador
          </button>
        </div>
        <div className="board-group" role="group" aria-label="Color">
          {PEN_COLOURS.map((c) => (
            <button
              key={c}
              className={`board-swatch${c === colour ? ' chosen' : ''}`}
              style={{ background: c }}
              title={c}
              aria-label={c}
              aria-pressed={c === colour}
              onClick={() => {
                setColour(c);
                setTool('pen');
              }}
            />
          ))}
        </div>
        <div className="board-group" role="group" aria-label="Grosor">
          {PEN_WIDTHS.map((w) => (
            <button key={w} className={`board-width${w === width ? ' chosen' : ''}`} aria-pressed={w === width} title={`${w} px`} onClick={() => setWidth(w)}>
              <span style={{ width: Math.min(w, 12) + 2, height: Math.min(w, 12) + 2 }} />
            </button>
          ))}
        </div>
        <button onClick={clearAll}>Limpiar</button>
        {channelId && <span className="board-live">● Canal</span>}
      </div>
      <div className="board-stage" ref={stageRef}>
        <div className="board-frame" style={{ width: size.width, height: size.height }}>
          <canvas
            ref={canvasRef}
            className={`board-canvas board-${tool}`}
            width={SURFACE_WIDTH}
            height={SURFACE_HEIGHT}
            onPointerDown={onDown}
            onPointerMove={onMove}
            onPointerUp={endStroke}
            onPointerLeave={endStroke}
            onPointerCancel={endStroke}
          />
          {Object.values(cursors).map((c) => (
            <div
              key={c.userId}
              className="board-cursor"
              data-cursor={c.userId}
              style={{ left: `${(c.x / SURFACE_WIDTH) * 100}%`, top: `${(c.y / SURFACE_HEIGHT) * 100}%`, color: nameColour(c.username) }}
            >
              <span className="board-cursor-dot" style={{ background: nameColour(c.username) }} />
              <span className="board-cursor-label" style={{ borderColor: nameColour(c.username) }}>
                <b>{initial(c.username)}</b> {c.username}
              </span>
            </div>
          ))}
        </div>
      </div>
    </div>
  );
}

// A channel board without its channel (a damaged saved layout) shows nothing rather than a personal board.
export const ChannelWhiteboardModule = ({ module }: ModuleContentProps) => (module.channelId ? <Whiteboard channelId={module.channelId} /> : null);
export const PersonalWhiteboardModule = () => <Whiteboard channelId={null} />;
