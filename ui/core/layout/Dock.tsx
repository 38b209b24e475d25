import { useEffect, useRef, useState } from 'react';
import { useRegistries } from './registry';
import { useSettingsStore } from '../stores/settingsStore';
import { useLayoutStore } from './layoutStore';
import { useFirstUseStore } from './firstUse';

const SHOW_WITHIN = 96;
const HIDE_BEYOND = 96 + 140;

// Entries are built at every render; the main view renders again when the selected channel changes.
export function Dock() {
  const entries = useRegistries((s) => s.dock);
  const { dockPinned, glassEnabled } = useSettingsStore();
  // Entries build from the layout too (open windows, the members bar shown), so re-render when it changes.
  useLayoutStore((s) => s.modules);
  useLayoutStore((s) => s.connectedBarVisible);
  const [near, setNear] = useState(false);
  const hideTimer = useRef<number>();
  const over = useRef(false);

  useEffect(() => {
    const move = (e: MouseEvent) => {
      const fromBottom = window.innerHeight - e.clientY;
      if (fromBottom <= SHOW_WITHIN || over.current) {
        clearTimeout(hideTimer.current);
        hideTimer.current = undefined;
        setNear(true);
      } else if (fromBottom > HIDE_BEYOND && hideTimer.current === undefined) {
        hideTimer.current = window.setTimeout(() => {
          hideTimer.current = undefined;
          setNear(false);
        }, 380);
      }
    };
    window.addEventListener('mousemove', move);
    return () => {
      window.removeEventListener('mousemove', move);
      clearTimeout(hideTimer.current);
    };
  }, []);

  // Stays in view until the user has used it once: it is how modules open.
  const dockUsed = useFirstUseStore((s) => !!s.done.dock);
  const visible = dockPinned || near || !dockUsed;
  const sorted = Object.values(entries).sort((a, b) => a.order - b.order);
  return (
    <div
      className={`dock${glassEnabled ? ' glass' : ''}${visible ? '' : ' hidden'}`}
      data-visible={visible}
      onMouseEnter={() => (over.current = true)}
      onMouseLeave={() => (over.current = false)}
    >
      {sorted
        .map((entry) => ({ entry, b: entry.build() }))
        .filter(({ b }) => !b.hidden)
        .map(({ entry, b }, i) => (
          <button
            key={entry.id}
            data-dock={entry.id}
            title={b.tooltip}
            disabled={!b.enabled}
            className={b.active === 'inactive' ? '' : `active-${b.active}`}
            style={{ transitionDelay: `${i * 30}ms` }}
            onClick={() => {
              if (!b.enabled) return;
              useFirstUseStore.getState().markDone('dock');
              b.onClick();
            }}
            onContextMenu={(e) => {
              e.preventDefault();
              if (b.enabled) b.onAltClick?.({ x: e.clientX, y: e.clientY });
            }}
          >
            <span style={{ fontSize: 18 }}>{entry.icon}</span>
            {entry.label}
            {b.badge ? <span className="badge" aria-label={`${b.badge} sin leer`}>{b.badge > 99 ? '99+' : b.badge}</span> : null}
          </button>
        ))}
    </div>
  );
}
