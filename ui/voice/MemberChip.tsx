// A person in the room list: picture, status dot, name and the mute / deafen marks.
import { Avatar } from '../core/ui/avatar';
import { HeadphonesOffIcon, MicOffIcon } from './icons';

const STATUS_COLOURS: Record<string, string> = { online: '#34d399', afk: '#fbbf24', dnd: '#ef4444', invisible: '#71717a', offline: '#52525b' };
const STATUS_LABELS: Record<string, string> = { afk: 'Ausente', dnd: 'No molestar', invisible: 'Invisible', offline: 'Desconectado' };

export interface ChipProps {
  name: string;
  avatarUrl: string | null;
  status?: string;
  speaking?: boolean;
  muted?: boolean;
  deafened?: boolean;
  self?: boolean;
  draggable?: boolean;
  dragging?: boolean;
  onPointerDown?: (e: React.PointerEvent) => void;
  onContextMenu?: (e: React.MouseEvent) => void;
  note?: string;
}

export function chipTooltip(name: string, status: string | undefined, note: string | undefined, self: boolean, draggable: boolean): string {
  let tooltip = name;
  if (status && status !== 'online') tooltip += ` · ${STATUS_LABELS[status] ?? status}`;
  if (note) tooltip += `\n📝 ${note}`;
  if (!self) tooltip += ' — clic derecho para volumen';
  if (draggable) tooltip += '\nArrastra a otra sala para mover';
  return tooltip;
}

export function MemberChip({ name, avatarUrl, status, speaking, muted, deafened, self, draggable, dragging, onPointerDown, onContextMenu, note }: ChipProps) {
  const tooltip = chipTooltip(name, status, note, !!self, !!draggable);
  return (
    <span
      className={`chip${speaking ? ' speaking' : ''}${dragging ? ' dragging' : ''}`}
      title={tooltip}
      data-chip={name}
      onPointerDown={onPointerDown}
      onContextMenu={onContextMenu}
    >
      <Avatar name={name} url={avatarUrl} size={26} />
      {status && <span className="status-dot" data-chip-status={status} style={{ background: STATUS_COLOURS[status] ?? '#71717a' }} />}
      {/* Cut by the room the row leaves, not by a count of characters; the tooltip has it whole. */}
      <span className="chip-name">{name}</span>
      {muted && (
        <span className="chip-mark" role="img" aria-label="Silenciado" title="Silenciado" data-chip-mark="muted">
          <MicOffIcon size={14} />
        </span>
      )}
      {deafened && (
        <span className="chip-mark" role="img" aria-label="Ensordecido" title="Ensordecido" data-chip-mark="deafened">
          <HeadphonesOffIcon size={14} />
        </span>
      )}
    </span>
  );
}
