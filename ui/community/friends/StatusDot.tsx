import { STATUS_LOOK, type OwnStatus } from '../../core/people/ownStatus';

/** A status dot at the lower right of a picture; "offline" is drawn hollow. */
export function StatusDot({ status, size = 10, surround = '#18181b' }: { status: OwnStatus; size?: number; surround?: string }) {
  const look = STATUS_LOOK[status];
  const border = Math.max(2, Math.round(size / 5));
  const hollow = status === 'offline';
  return (
    <span
      className="friend-dot"
      data-friend-status={status}
      title={look.label}
      style={{
        width: size,
        height: size,
        border: `${border}px solid ${surround}`,
        background: hollow ? surround : look.colour,
        boxShadow: hollow ? `inset 0 0 0 ${Math.max(2, Math.round(size / 3.5))}px ${look.colour}` : undefined,
      }}
    />
  );
}
