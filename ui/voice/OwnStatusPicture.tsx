// The user's picture in the voice panel: ringed while heard, with the own status dot; a click asks
// for the status menu, which presence draws.
import { useRef } from 'react';
import { STATUS_LOOK, useOwnStatusStore } from '../core/people/ownStatus';
import { useStatusMenuRequest } from '../core/people/statusMenuRequest';
import { pictureSource } from '../core/ui/pictureSource';

const SIZE = 30;
const DOT = 10;
const SURROUND = '#18181b';

export const statusControlTitle = (label: string) => `Estado: ${label} — click para cambiar`;

export function OwnStatusPicture({ username, avatarUrl, heard }: { username: string | undefined; avatarUrl: string | null | undefined; heard: boolean }) {
  const status = useOwnStatusStore((s) => s.status);
  const look = STATUS_LOOK[status];
  const picture = pictureSource(avatarUrl);
  // The press outside the open menu closes it before this click lands; the click must not reopen it.
  const wasOpen = useRef(false);
  const border = Math.max(2, Math.round(DOT / 5));
  const hollow = status === 'offline';
  return (
    <button
      type="button"
      className="ghost"
      data-voice-status-control={status}
      title={statusControlTitle(look.label)}
      aria-label={statusControlTitle(look.label)}
      style={{ position: 'relative', padding: 0, border: 0, width: SIZE, height: SIZE, flex: 'none', borderRadius: SIZE / 2 }}
      onMouseDown={() => {
        wasOpen.current = useStatusMenuRequest.getState().anchor !== null;
      }}
      onClick={(e) => {
        const opened = wasOpen.current;
        wasOpen.current = false;
        if (opened) return;
        const rect = e.currentTarget.getBoundingClientRect();
        useStatusMenuRequest.getState().open({ x: rect.left, y: rect.top });
      }}
    >
      <span
        data-local-speaking={heard ? 'true' : 'false'}
        style={{
          width: SIZE, height: SIZE, borderRadius: SIZE / 2, overflow: 'hidden', background: '#3f3f46',
          boxShadow: heard ? '0 0 0 2px #10b981' : 'none', display: 'grid', placeItems: 'center', fontSize: 12,
        }}
      >
        {picture ? <img src={picture} alt="" width={SIZE} height={SIZE} /> : (username ?? '?').slice(0, 2).toUpperCase()}
      </span>
      <span
        data-own-voice-status={status}
        style={{
          position: 'absolute', right: -2, bottom: -2, width: DOT, height: DOT, borderRadius: '50%',
          border: `${border}px solid ${SURROUND}`, background: hollow ? SURROUND : look.colour,
          boxShadow: hollow ? `inset 0 0 0 ${Math.max(2, Math.round(DOT / 3.5))}px ${look.colour}` : undefined,
        }}
      />
    </button>
  );
}
