import { useEffect, useRef, useState } from 'react';
import { useLayoutStore, worldSize } from './layoutStore';
import { ModuleWindow } from './ModuleWindow';
import { useSettingsStore } from '../stores/settingsStore';
import { CONTROLS_BOTTOM, CONTROLS_HEIGHT } from './placement';

/** Zoom step of one wheel notch; a sideways scroll (no vertical part) leaves the zoom alone. */
export function wheelZoomFactor(deltaY: number): number | null {
  if (deltaY === 0) return null;
  return deltaY < 0 ? 1.1 : 1 / 1.1;
}

/** The middle button pans anywhere; the primary one while Space is held. */
export const startsPan = (button: number, space: boolean) => button === 1 || (button === 0 && space);

/** The click that ends a pan gesture is the pan's, not a click on what lay under the pointer. */
function swallowNextClick(el: HTMLElement) {
  const swallow = (ev: MouseEvent) => {
    ev.stopPropagation();
    ev.preventDefault();
  };
  el.addEventListener('click', swallow, { capture: true, once: true });
  setTimeout(() => el.removeEventListener('click', swallow, { capture: true }), 0);
}

const isTyping = (el: EventTarget | null) =>
  el instanceof HTMLElement && (el.tagName === 'INPUT' || el.tagName === 'TEXTAREA' || el.isContentEditable);

function Minimap() {
  const { modules, panX, panY, zoom, viewportW, viewportH } = useLayoutStore();
  const [visible, setVisible] = useState(false);
  const first = useRef(true);
  useEffect(() => {
    if (first.current) {
      first.current = false;
      return;
    }
    setVisible(true);
    const t = setTimeout(() => setVisible(false), 2000);
    return () => clearTimeout(t);
  }, [panX, panY, zoom]);
  const world = worldSize({ viewportW, viewportH });
  const inner = { w: 180 - 12, h: 112 - 12 };
  const k = Math.min(inner.w / world.w, inner.h / world.h);
  return (
    <div className="minimap" style={{ opacity: visible ? 1 : 0, bottom: CONTROLS_BOTTOM + CONTROLS_HEIGHT + 8 }} data-minimap={visible ? 'shown' : 'hidden'}>
      <div style={{ position: 'absolute', left: 6, top: 6, width: world.w * k, height: world.h * k, border: '1px solid #3f3f46' }}>
        {modules.map((m) => (
          <div key={m.id} style={{ position: 'absolute', left: m.x * k, top: m.y * k, width: Math.max(3, m.width * k), height: Math.max(2, m.height * k), background: '#6366f1' }} />
        ))}
        <div
          style={{
            position: 'absolute',
            left: (-panX / zoom) * k,
            top: (-panY / zoom) * k,
            width: Math.max(6, (viewportW / zoom) * k),
            height: Math.max(4, (viewportH / zoom) * k),
            border: '1px solid #e4e4e7',
          }}
        />
      </div>
    </div>
  );
}

export function Canvas() {
  const ref = useRef<HTMLDivElement>(null);
  const { modules, panX, panY, zoom, viewportW, viewportH } = useLayoutStore();
  const { canvasBackgroundUrl, canvasBackgroundDim } = useSettingsStore();
  const [space, setSpace] = useState(false);

  useEffect(() => {
    const el = ref.current;
    if (!el) return;
    const ro = new ResizeObserver(([entry]) => useLayoutStore.getState().setViewport(entry.contentRect.width, entry.contentRect.height));
    ro.observe(el);
    return () => ro.disconnect();
  }, []);

  useEffect(() => {
    const down = (e: KeyboardEvent) => {
      if (e.code === 'Space' && !isTyping(e.target)) setSpace(true);
    };
    const up = (e: KeyboardEvent) => e.code === 'Space' && setSpace(false);
    window.addEventListener('keydown', down);
    window.addEventListener('keyup', up);
    return () => {
      window.removeEventListener('keydown', down);
      window.removeEventListener('keyup', up);
    };
  }, []);

  // Native listener: React's wheel handler is passive and cannot stop page scrolling.
  useEffect(() => {
    const el = ref.current;
    if (!el) return;
    const wheel = (e: WheelEvent) => {
      if ((e.target as HTMLElement).closest('.module')) return;
      const factor = wheelZoomFactor(e.deltaY);
      if (factor === null) return;
      e.preventDefault();
      const r = el.getBoundingClientRect();
      const s = useLayoutStore.getState();
      s.setZoom(s.zoom * factor, e.clientX - r.left, e.clientY - r.top);
    };
    el.addEventListener('wheel', wheel, { passive: false });
    return () => el.removeEventListener('wheel', wheel);
  }, []);

  const pan = (e: React.PointerEvent) => {
    if (!startsPan(e.button, space)) return;
    // A pan owns the gesture: no window drag, row click or chip drag under the pointer.
    e.preventDefault();
    e.stopPropagation();
    const el = ref.current;
    const sx = e.clientX;
    const sy = e.clientY;
    const start = useLayoutStore.getState();
    const p0 = { x: start.panX, y: start.panY };
    const move = (ev: PointerEvent) => useLayoutStore.getState().setPan(p0.x + ev.clientX - sx, p0.y + ev.clientY - sy);
    const up = () => {
      document.removeEventListener('pointermove', move);
      document.removeEventListener('pointerup', up);
      if (el) swallowNextClick(el);
    };
    document.addEventListener('pointermove', move);
    document.addEventListener('pointerup', up);
  };

  const zoomAroundCentre = (factor: number) => {
    const s = useLayoutStore.getState();
    s.setZoom(s.zoom * factor, viewportW / 2, viewportH / 2);
  };
  const pitch = 20 * zoom;

  return (
    <div ref={ref} className={`canvas${space ? ' grab' : ''}`} onPointerDownCapture={pan} data-zoom={zoom.toFixed(3)}>
      {canvasBackgroundUrl && (
        <div className="canvas-bg" style={{ backgroundImage: `url("${canvasBackgroundUrl.replace(/"/g, '%22')}")` }}>
          <div style={{ position: 'absolute', inset: 0, background: `rgba(9, 9, 11, ${canvasBackgroundDim / 100})` }} />
        </div>
      )}
      <div
        className="canvas-bg"
        style={{
          backgroundImage: 'radial-gradient(circle, #ffffff22 1px, transparent 1.5px)',
          backgroundSize: `${pitch}px ${pitch}px`,
          backgroundPosition: `${panX}px ${panY}px`,
          backgroundRepeat: 'repeat',
        }}
      />
      {modules.map((m) => (
        <ModuleWindow key={m.id} module={m} />
      ))}
      {modules.length === 0 && <div className="canvas-hint">Abre un módulo desde la barra lateral</div>}
      <Minimap />
      <div className="canvas-controls" style={{ bottom: CONTROLS_BOTTOM, height: CONTROLS_HEIGHT }}>
        <button onClick={() => useLayoutStore.getState().resetView()}>Volver al centro</button>
        <button onClick={() => zoomAroundCentre(1 / 1.2)}>−</button>
        <button title={`Zoom ${Math.round(zoom * 100)}%`} onClick={() => useLayoutStore.getState().setZoom(1, 0, 0)}>
          {Math.round(zoom * 100)}%
        </button>
        <button onClick={() => zoomAroundCentre(1.2)}>+</button>
      </div>
    </div>
  );
}
