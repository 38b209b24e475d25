// Presence statuses: their labels, colours and menu texts, and the own effective status.
import { STATUS_LOOK, type OwnStatus } from '../../core/people/ownStatus';

export type Status = OwnStatus;
export type SelectableStatus = Exclude<Status, 'offline'>;

const DESCRIPTIONS: Record<Status, string> = {
  online: 'Visible y con sonidos',
  afk: 'Marcado como inactivo',
  dnd: 'Silencia el ding de whispers',
  invisible: 'Nadie te ve conectado',
  offline: '',
};

export const STATUSES: Record<Status, { label: string; colour: string; description: string }> = Object.fromEntries(
  (Object.keys(STATUS_LOOK) as Status[]).map((s) => [s, { ...STATUS_LOOK[s], description: DESCRIPTIONS[s] }]),
) as Record<Status, { label: string; colour: string; description: string }>;

export const SELECTABLE: readonly SelectableStatus[] = ['online', 'afk', 'dnd', 'invisible'];

export const isStatus = (v: unknown): v is Status => typeof v === 'string' && v in STATUSES;
export const isSelectable = (v: unknown): v is SelectableStatus => isStatus(v) && v !== 'offline';

/** Away by inactivity only ever replaces "online". */
export function effectiveStatus(manual: SelectableStatus, autoAfk: boolean): Status {
  return manual === 'online' && autoAfk ? 'afk' : manual;
}
