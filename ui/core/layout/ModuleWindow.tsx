import { Component, useState, type ReactNode } from 'react';
import { clampIntoWorld, useLayoutStore, worldSize, type ModuleRecord } from './layoutStore';
import { useRegistries } from './registry';
import { useSettingsStore } from '../stores/settingsStore';
import { MIN_WINDOW } from './placement';

class ModuleBoundary extends Component<{ title: string; children: ReactNode }, { error: Error | null; generation: number }> {
  state = { error: null as Error | null, generation: 0 };
  static getDerivedStateFromError(error: Error) {
    return { error };
  }
  componentDidCatch(error: Error) {
    console.error(`[canvas] el módulo "${this.props.title}" crasheó:`, error);
  }
  render() {
    if (this.state.error) {
      return (
        <div style={{ padding: 16, display: 'flex', flexDirection: 'column', gap: 8 }}>
          <b>Este módulo encontró un error</b>
          <span className="muted">{this.state.error.message || 'Error desconocido'}</span>
          <div>
            <button onClick={() => this.setState((s) => ({ error: null, generation: s.generation + 1 }))}>Recargar módulo</button>
          </div>
        </div>
      );
    }
    return <div key={this.state.generation} style={{ height: '100%' }}>{this.props.children}</div>;
  }
}

const MIN_W = MIN_WINDOW.width;
const MIN_H = MIN_WINDOW.height;
const HANDLES: { dir: string; style: React.CSSProperties; cursor: string }[] = [
  { dir: 'n', style: { top: -3, left: 6, right: 6, height: 6 }, cursor: 'ns-resize' },
  { dir: 's', style: { bottom: -3, left: 6, right: 6, height: 6 }, cursor: 'ns-resize' },
  { dir: 'w', style: { left: -3, top: 6, bottom: 6, width: 6 }, cursor: 'ew-resize' },
  { dir: 'e', style: { right: -3, top: 6, bottom: 6, width: 6 }, cursor: 'ew-resize' },
  { dir: 'nw', style: { top: -3, left: -3, width: 10, height: 10 }, cursor: 'nwse-resize' },
  { dir: 'ne', style: { top: -3, right: -3, width: 10, height: 10 }, cursor: 'nesw-resize' },
  { dir: 'sw', style: { bottom: -3, left: -3, width: 10, height: 10 }, cursor: 'nesw-resize' },
  { dir: 'se', style: { bottom: -3, right: -3, width: 10, height: 10 }, cursor: 'nwse-resize' },
];

const snap = (v: number, on: boolean, grid: number) => (on ? Math.round(v / grid) * grid : v);

/** Follows the pointer until release; the callback gets the movement in screen pixels. */
function track(e: React.PointerEvent, onMove: (dx: number, dy: number) => void) {
  const sx = e.clientX;
  const sy = e.clientY;
  const move = (ev: PointerEvent) => onMove(ev.clientX - sx, ev.clientY - sy);
  const up = () => {
    document.removeEventListener('pointermove', move);
    document.removeEventListener('pointerup', up);
  };
  document.addEventListener('pointermove', move);
  document.addEventListener('pointerup', up);
}

export function resizeRect(
  start: Pick<ModuleRecord, 'x' | 'y' | 'width' | 'height'>,
  dir: string,
  dx: number,
  dy: number,
  world: { w: number; h: number },
  grid: { on: boolean; size: number },
) {
  let { x, y, width, height } = start;
  const right = start.x + start.width;
  const bottom = start.y + start.height;
  if (dir.includes('e')) width = Math.min(world.w - x, Math.max(MIN_W, snap(start.width + dx, grid.on, grid.size)));
  if (dir.includes('s')) height = Math.min(world.h - y, Math.max(MIN_H, snap(start.height + dy, grid.on, grid.size)));
  if (dir.includes('w')) {
    x = Math.max(0, Math.min(right - MIN_W, snap(start.x + dx, grid.on, grid.size)));
    width = right - x;
  }
  if (dir.includes('n')) {
    y = Math.max(0, Math.min(bottom - MIN_H, snap(start.y + dy, grid.on, grid.size)));
    height = bottom - y;
  }
  return { x, y, width, height };
}

export function ModuleWindow({ module: m }: { module: ModuleRecord }) {
  const { panX, panY, zoom } = useLayoutStore();
  const type = useRegistries((s) => s.modules[m.type]);
  const [hover, setHover] = useState(false);
  const store = useLayoutStore.getState;
  const grid = () => ({ on: useSettingsStore.getState().snapToGrid, size: useSettingsStore.getState().gridSize });
  const Content = type?.component;

  const startDrag = (e: React.PointerEvent) => {
    if (e.button !== 0 || (e.target as HTMLElement).closest('button')) return;
    store().bringToFront(m.id);
    if (m.pinned) return;
    e.preventDefault();
    const start = { x: m.x, y: m.y };
    track(e, (dx, dy) => {
      const s = store();
      const g = grid();
      const cur = s.modules.find((x) => x.id === m.id);
      if (!cur) return;
      const next = clampIntoWorld({ ...cur, x: snap(start.x + dx / s.zoom, g.on, g.size), y: snap(start.y + dy / s.zoom, g.on, g.size) }, s);
      s.updateModule(m.id, next);
    });
  };

  const startResize = (dir: string) => (e: React.PointerEvent) => {
    if (e.button !== 0) return;
    e.preventDefault();
    e.stopPropagation();
    store().bringToFront(m.id);
    const start = { x: m.x, y: m.y, width: m.width, height: m.height };
    track(e, (dx, dy) => {
      const s = store();
      s.updateModule(m.id, resizeRect(start, dir, dx / s.zoom, dy / s.zoom, worldSize(s), grid()));
    });
  };

  return (
    <div
      className="module"
      data-module-id={m.id}
      onMouseEnter={() => setHover(true)}
      onMouseLeave={() => setHover(false)}
      onPointerDownCapture={() => store().bringToFront(m.id)}
      style={{
        left: Math.round(panX + m.x * zoom),
        top: Math.round(panY + m.y * zoom),
        width: Math.round(m.width * zoom),
        height: Math.round(m.height * zoom),
        zIndex: m.zIndex,
      }}
    >
      <div className="module-title" onPointerDown={startDrag}>
        <span className="t">{m.title}</span>
        <button className="ghost" title={m.pinned ? 'Desfijar posición' : 'Fijar posición'} onClick={() => store().updateModule(m.id, { pinned: !m.pinned })}>
          {m.pinned ? '📌' : '📍'}
        </button>
        <button className="ghost close" title="Cerrar" style={{ visibility: hover ? 'visible' : 'hidden' }} onClick={() => store().closeModule(m.id)}>
          ✕
        </button>
      </div>
      <div className="module-body">
        <ModuleBoundary title={m.title}>{Content ? <Content module={m} zoom={zoom} /> : null}</ModuleBoundary>
      </div>
      {HANDLES.map((h) => (
        <div key={h.dir} className="rh" data-handle={h.dir} style={{ ...h.style, cursor: h.cursor }} onPointerDown={startResize(h.dir)} />
      ))}
    </div>
  );
}
