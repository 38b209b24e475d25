// The own status menu: the four selectable statuses and automatic away.
import { useEffect, useRef } from 'react';
import { useStatusMenuRequest } from '../../core/people/statusMenuRequest';
import { useSettingsStore } from '../../core/stores/settingsStore';
import { usePresenceStore } from './presenceStore';
import { effectiveStatus, SELECTABLE, STATUSES } from './status';

export const MENU_WIDTH = 230;

/** The menu's place: left at the anchor but inside the window, 295 px above it but at least 8 from the top. */
export function menuPosition(anchor: { x: number; y: number }, windowWidth: number): { left: number; top: number } {
  return { left: Math.min(anchor.x, windowWidth - 238), top: Math.max(8, anchor.y - 295) };
}

export const minutesUp = (m: number) => (m >= 5 ? m + 5 : m + 1);
export const minutesDown = (m: number) => (m > 5 ? m - 5 : m - 1);

export function StatusMenu() {
  const anchor = useStatusMenuRequest((s) => s.anchor);
  const close = useStatusMenuRequest((s) => s.close);
  const { manualStatus, autoAfk, setManualStatus } = usePresenceStore();
  const { afkEnabled, afkMinutes, setAfkEnabled, setAfkMinutes } = useSettingsStore();
  const ref = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!anchor) return;
    const outside = (e: MouseEvent) => {
      if (!ref.current?.contains(e.target as Node)) close();
    };
    const escape = (e: KeyboardEvent) => e.key === 'Escape' && close();
    // The press that opened the menu must not close it.
    const timer = setTimeout(() => {
      document.addEventListener('mousedown', outside);
      document.addEventListener('keydown', escape);
    }, 50);
    return () => {
      clearTimeout(timer);
      document.removeEventListener('mousedown', outside);
      document.removeEventListener('keydown', escape);
    };
  }, [anchor, close]);
  if (!anchor) return null;
  const effective = effectiveStatus(manualStatus, autoAfk);
  const { left, top } = menuPosition(anchor, window.innerWidth);
  return (
    <div ref={ref} className="status-menu" role="menu" data-status-menu style={{ left, top, width: MENU_WIDTH }}>
      <div className="status-menu-head">
        <b>Estado</b>
        {autoAfk && manualStatus === 'online' && <div className="muted">Auto-ausente activo</div>}
      </div>
      {SELECTABLE.map((s) => (
        <button
          key={s}
          role="menuitemradio"
          aria-checked={s === manualStatus}
          className="ghost status-entry"
          data-status={s}
          onClick={() => {
            setManualStatus(s);
            close();
          }}
        >
          <span className={`status-dot-lg${s === effective ? ' glow' : ''}`} style={{ background: STATUSES[s].colour, color: STATUSES[s].colour }} />
          <span style={{ flex: 1, textAlign: 'left' }}>
            {STATUSES[s].label}
            <br />
            <span className="muted">{STATUSES[s].description}</span>
          </span>
          {s === manualStatus && <span>✓</span>}
        </button>
      ))}
      <div className="row status-afk">
        <label className="row" style={{ gap: 6, whiteSpace: 'nowrap' }}>
          <input type="checkbox" checked={afkEnabled} onChange={(e) => setAfkEnabled(e.target.checked)} />
          Auto-ausente tras
        </label>
        <span className="row" style={{ gap: 4, whiteSpace: 'nowrap', flexShrink: 0, opacity: afkEnabled ? 1 : 0.4 }}>
          <button className="ghost" title="Menos tiempo" disabled={!afkEnabled || afkMinutes <= 1} onClick={() => setAfkMinutes(minutesDown(afkMinutes))}>
            −
          </button>
          <span data-afk-minutes>{`${afkMinutes} min`}</span>
          <button className="ghost" title="Más tiempo" disabled={!afkEnabled || afkMinutes >= 120} onClick={() => setAfkMinutes(minutesUp(afkMinutes))}>
            +
          </button>
        </span>
      </div>
    </div>
  );
}
