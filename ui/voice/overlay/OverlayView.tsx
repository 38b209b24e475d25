// The overlay window's page: who is in the room and who speaks, over the game. It only shows
// what the main window sends; locked, every click passes through it.
import { useEffect, useState, type CSSProperties } from 'react';
import { getHost } from '../../core/host';
import { readOverlayBoot } from '../../core/stores/settingsStore';
import { Avatar } from '../../core/ui/avatar';
import { acceleratorLabel } from './accelerator';
import { EMPTY_OVERLAY_STATE, overlayConfigFrom, type OverlayConfig, type OverlayMember, type OverlayState } from './overlay-state';
import { overlayZoom, parseStoredSize, quietPill, showsPanel, visibleMembers, OVERLAY_LAYOUT_WIDTH } from './overlay-view-model';

export const OVERLAY_SIZE_KEY = 'zefra-overlay-window';
const SPEAKING = '#22c55e';
const AMBER = 'rgba(245, 158, 11, 0.92)';

function useOverlayFeed() {
  const [state, setState] = useState<OverlayState>(EMPTY_OVERLAY_STATE);
  const [config, setConfig] = useState<OverlayConfig>(() => overlayConfigFrom(readOverlayBoot()));
  const [locked, setLocked] = useState(true);
  useEffect(() => {
    const host = getHost();
    if (!host) return;
    let stopped = false;
    const stops: (() => void)[] = [];
    void Promise.all([
      host.listen<OverlayState>('overlay:state', (e) => setState(e.payload)),
      host.listen<OverlayConfig>('overlay:config', (e) => setConfig(e.payload)),
      host.listen('overlay:toggle-lock', () => setLocked((l) => !l)),
    ]).then((list) => {
      if (stopped) return list.forEach((stop) => stop());
      stops.push(...list);
      void host.emit('overlay:request-state').catch(() => {});
    });
    return () => {
      stopped = true;
      stops.forEach((stop) => stop());
    };
  }, []);
  useEffect(() => {
    void getHost()?.window.setIgnoreCursorEvents(locked).catch(() => {});
  }, [locked]);
  return { state, config, locked };
}

function useOverlaySize(): number {
  const [width, setWidth] = useState(() => window.innerWidth);
  useEffect(() => {
    const stored = parseStoredSize(localStorage.getItem(OVERLAY_SIZE_KEY));
    if (stored) void getHost()?.window.setSize(stored.w, stored.h).catch(() => {});
    let timer: ReturnType<typeof setTimeout> | undefined;
    const onResize = () => {
      setWidth(window.innerWidth);
      clearTimeout(timer);
      timer = setTimeout(() => {
        try {
          localStorage.setItem(OVERLAY_SIZE_KEY, JSON.stringify({ w: window.innerWidth, h: window.innerHeight }));
        } catch {
          // storage full or refused: the next opening uses the default size
        }
      }, 300);
    };
    window.addEventListener('resize', onResize);
    return () => {
      window.removeEventListener('resize', onResize);
      clearTimeout(timer);
    };
  }, []);
  return width;
}

const pill = (background: string): CSSProperties => ({
  display: 'inline-flex', alignItems: 'center', gap: 6, padding: '3px 9px 3px 4px', borderRadius: 999, background,
  color: '#f4f4f5', fontSize: 12, lineHeight: '18px', maxWidth: '100%', whiteSpace: 'nowrap', overflow: 'hidden', textOverflow: 'ellipsis',
});

function MemberPill({ m, background }: { m: OverlayMember; background: string }) {
  const name = m.username.trim();
  return (
    <div data-overlay-member={m.userId} data-speaking={m.speaking ? 'true' : 'false'} style={pill(background)}>
      <Avatar name={name || '?'} url={m.avatarUrl} size={18} style={{ boxShadow: m.speaking ? `0 0 0 2px ${SPEAKING}` : 'none' }} />
      <span style={{ color: m.speaking ? SPEAKING : undefined, overflow: 'hidden', textOverflow: 'ellipsis' }}>
        {m.username}
        {m.isLocal && <span className="muted"> ·tú</span>}
      </span>
    </div>
  );
}

export function OverlayView() {
  const { state, config, locked } = useOverlayFeed();
  const width = useOverlaySize();
  if (!showsPanel(state, config, locked)) return null;
  const background = `rgba(9, 9, 11, ${config.opacity})`;
  const members = visibleMembers(state, config);
  const quiet = quietPill(state, config);
  return (
    <div
      data-overlay-panel
      data-locked={locked ? 'true' : 'false'}
      style={{
        width: OVERLAY_LAYOUT_WIDTH, transform: `scale(${overlayZoom(width)})`, transformOrigin: '0 0',
        display: 'flex', flexDirection: 'column', alignItems: 'flex-start', gap: 4, padding: 4, boxSizing: 'border-box',
      }}
    >
      {!locked && (
        <div
          data-overlay-handle
          onMouseDown={() => void getHost()?.window.startDragging().catch(() => {})}
          style={{ ...pill(background), cursor: 'move', paddingLeft: 8, userSelect: 'none' }}
        >
          <span aria-hidden>⠿</span>
          <b style={{ overflow: 'hidden', textOverflow: 'ellipsis' }}>{state.roomName ?? 'Zefra Overlay'}</b>
          <span className="muted">{acceleratorLabel(config.lockShortcut)}</span>
        </div>
      )}
      {state.whisper && (
        <div data-overlay-whisper="in" style={{ ...pill(AMBER), paddingLeft: 8, color: '#18181b' }}>
          📢 <span><b>{state.whisper.fromUsername}</b> te whispea</span>
        </div>
      )}
      {state.outgoingWhisper && (
        <div data-overlay-whisper="out" style={{ ...pill(AMBER), paddingLeft: 8, color: '#18181b' }}>
          🔊 <span>Whispeando a <b>{state.outgoingWhisper}</b></span>
        </div>
      )}
      {members.map((m) => (
        <MemberPill key={m.userId + (m.isLocal ? ':local' : '')} m={m} background={background} />
      ))}
      {quiet && (
        <div data-overlay-quiet style={{ ...pill(background), paddingLeft: 9 }} className="muted">
          {quiet}
        </div>
      )}
    </div>
  );
}
